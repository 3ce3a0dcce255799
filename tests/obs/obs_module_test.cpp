// The module in a real libobs process with the real engine: sources on
// rooms drawn offscreen and read back, the scene's life, the settings
// form, settings kept in OBS, several sources, clean-up, and what goes
// wrong at load and in settings.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include <child_run.h>
#include <gtest/gtest.h>
#include <obs.h>

#include "obs_fixture.h"

using namespace std::chrono_literals;
using obs_test::ClickConfigure;
using obs_test::FolderCopy;
using obs_test::Image;
using obs_test::ObsModuleTest;
using obs_test::ObsProcess;
using obs_test::HasUserValue;
using obs_test::NewSource;
using obs_test::Setting;
using obs_test::SettingsJson;
using obs_test::WaitForPicture;

namespace {

using obs_test::kLimit;
const char kEngineMissing[] = "错误码126";

// The settings dialog the engine started in this process: a child whose
// command line names QuendoForm.exe (0: none).
pid_t DialogProcess() {
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  pid_t found = 0;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...: comm may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != getpid() || state == "Z") continue;
    std::ifstream cmdline("/proc/" + std::string(entry->d_name) + "/cmdline");
    std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find("QuendoForm.exe") != std::string::npos) found = pid;
  }
  closedir(proc);
  return found;
}

// A process that has not ended (a zombie has).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && line.compare(close + 1, 3, " Z ") != 0;
}


TEST_F(ObsModuleTest, SourcesDrawTheirRoomsCommentsAndHidingStopsThem) {
  obs->WriteRoom("alpha", {"甲\tAlpha 第一条弹幕"});
  obs->WriteRoom("beta", {"乙\t贝塔 Beta 另一条完全不同的弹幕"});
  ASSERT_TRUE(obs->LoadModule());
  ASSERT_STREQ(obs_source_get_display_name("miravo_danmu"), "Miravo随机弹幕");

  const std::string common = R"(, "show_second": 1, "show_size": 1, "fontSize": 40)";
  obs_source_t* empty = NewSource("empty", R"({"room_name": "nobody")" + common + "}");
  obs_source_t* alpha = NewSource("alpha", R"({"room_name": "alpha")" + common + "}");
  obs_source_t* beta = NewSource("beta", R"({"room_name": "beta")" + common + "}");
  ASSERT_TRUE(empty && alpha && beta);
  for (obs_source_t* s : {empty, alpha, beta}) obs_source_inc_showing(s);

  ASSERT_TRUE(obs->WaitForLog("message 1: 甲:Alpha 第一条弹幕", kLimit));
  ASSERT_TRUE(obs->WaitForLog("message 1: 乙:贝塔 Beta 另一条完全不同的弹幕", kLimit));
  // Each source's size settles once its scene has begun, so the three are
  // compared as they are drawn at one moment.
  Image placeholder, a, b;
  const bool apart = ObsProcess::WaitUntil(
      [&] {
        placeholder = obs->Render(empty);
        a = obs->Render(alpha);
        b = obs->Render(beta);
        return placeholder.InkCount() > 0 && a.InkCount() > 0 && b.InkCount() > 0 &&
               !(a == placeholder) && !(b == placeholder) && !(a == b);
      },
      kLimit);
  EXPECT_TRUE(apart) << "the rooms' sources do not draw their own comments";
  EXPECT_GT(a.InkCount(), 0u);
  EXPECT_FALSE(a == placeholder) << "the alpha source still shows the placeholder";
  EXPECT_FALSE(b == placeholder) << "the beta source still shows the placeholder";
  EXPECT_FALSE(a == b);
  // Without "cx"/"cy" a source is as large as the base size its scene's
  // begin measured.
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return HasUserValue(alpha, "baseSizeCY"); }, kLimit));
  obs_data_t* settings = obs_source_get_settings(alpha);
  const double baseCx = obs_data_get_double(settings, "baseSizeCX");
  const double baseCy = obs_data_get_double(settings, "baseSizeCY");
  obs_data_release(settings);
  EXPECT_GT(baseCy, 40.0);  // a 40 px font's line
  EXPECT_EQ(obs_source_get_width(alpha), static_cast<uint32_t>(baseCx + 0.5));
  EXPECT_EQ(obs_source_get_height(alpha), static_cast<uint32_t>(baseCy + 0.5));

  obs_source_dec_showing(alpha);
  EXPECT_TRUE(obs->WaitForLog("command: stop:", kLimit));
  // Hidden: nothing more is drawn for it.
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return obs->Render(alpha).InkCount() == 0; }, kLimit));

  obs_source_dec_showing(empty);
  obs_source_dec_showing(beta);
  for (obs_source_t* s : {empty, alpha, beta}) obs_source_release(s);
  // Unloading (obs_shutdown) leaves no window of ours; the layer stays
  // mapped (the runtime keeps it).
  obs->Shutdown();
  EXPECT_TRUE(obs->LogHas("[miravo-danmu] unloaded"));
  EXPECT_EQ(ObsProcess::LiveWindows(), 0);
}

TEST_F(ObsModuleTest, SettingsFormAppliesAndOBSKeepsWhatThePlugInWrote) {
  obs->WriteRoom("alpha", {"甲\tAlpha"});
  obs->WriteRoom("beta", {"乙\t贝塔"});
  const std::string form = obs->DataFolder() + "/../form.json";
  std::ofstream(form) << R"({"room_name": "beta", "fontSize": "72", "show_second": "2"})";
  setenv("QUENDO_FORM", form.c_str(), 1);
  ASSERT_TRUE(obs->LoadModule());

  obs_source_t* source = NewSource("configured", R"({"room_name": "alpha", "fontSize": 30})");
  obs_source_inc_showing(source);
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return HasUserValue(source, "innerId"); }, kLimit));
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return obs_source_get_width(source) > 0; }, kLimit));
  const uint32_t before = obs_source_get_height(source);

  obs_properties_t* props = obs_source_properties(source);
  obs_property_t* button = obs_properties_get(props, "configure");
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(obs_property_description(button), "Settings…");
  obs_property_button_clicked(button, source);
  obs_properties_destroy(props);
  ASSERT_TRUE(obs->WaitForLog("configure \"configured\": settings applied", kLimit));

  // The applied size is the source's size, and OBS holds it.
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return HasUserValue(source, "cy"); }, kLimit));
  obs_data_t* settings = obs_source_get_settings(source);
  const double cx = obs_data_get_double(settings, "cx"), cy = obs_data_get_double(settings, "cy");
  obs_data_release(settings);
  EXPECT_EQ(obs_source_get_width(source), static_cast<uint32_t>(cx + 0.5));
  EXPECT_EQ(obs_source_get_height(source), static_cast<uint32_t>(cy + 0.5));
  EXPECT_GT(obs_source_get_height(source), before);  // 72 px text is taller than 30 px
  // What the engine wrote back, with their JSON types.
  EXPECT_EQ(Setting(source, "room_name"), "string:beta");
  EXPECT_EQ(Setting(source, "fontSize"), "int:72");
  EXPECT_EQ(Setting(source, "show_second"), "int:2");
  EXPECT_EQ(Setting(source, "baseSizeCX").rfind("double:", 0), 0u);
  EXPECT_EQ(Setting(source, "innerId").rfind("string:", 0), 0u);
  EXPECT_TRUE(obs->WaitForLog("message 1: 乙:贝塔", kLimit));

  // As saved in a scene collection and loaded after a restart: the old
  // source is gone first. libobs destroys a released source later, on a
  // thread of its own; it logs the line below once our destroy callback has
  // queued the source's end, and the bridge runs its tasks in order.
  const std::string saved = SettingsJson(source);
  const std::string innerId = Setting(source, "innerId");
  obs_source_dec_showing(source);
  obs_source_release(source);
  ASSERT_TRUE(obs->WaitForLog("source 'configured' destroyed", kLimit));
  obs_source_t* again = NewSource("again", saved);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(ObsProcess::WaitUntil(
      [&] { return obs_source_get_width(again) == static_cast<uint32_t>(cx + 0.5); }, kLimit));
  EXPECT_EQ(Setting(again, "innerId"), innerId);
  EXPECT_EQ(Setting(again, "fontSize"), "int:72");
  EXPECT_EQ(Setting(again, "room_name"), "string:beta");
  obs_source_inc_showing(again);
  EXPECT_GT(WaitForPicture(*obs, again).InkCount(), 0u);
  obs_source_dec_showing(again);
  obs_source_release(again);
}

// The settings dialog for real (the harness's X server is the desktop):
// while it is open, the bridge sits in the engine's modal wait, and the
// other source still takes the engine's messages and draws its new
// comment. Ending the dialog without an answer applies nothing.
TEST_F(ObsModuleTest, FramesGoOnWhileTheSettingsDialogIsOpen) {
  unsetenv("QUENDO_FORM");
  obs->WriteRoom("alpha", {"甲\t第一条"});
  ASSERT_TRUE(obs->LoadModule());
  const std::string settings = R"({"room_name": "alpha", "show_second": 1, "show_size": 1})";
  obs_source_t* live = NewSource("live", settings);
  obs_source_t* configured = NewSource("configured", settings);
  obs_source_inc_showing(live);
  obs_source_inc_showing(configured);
  ASSERT_TRUE(obs->WaitForLog("message 1: 甲:第一条", kLimit));
  const Image before = WaitForPicture(*obs, live);

  ClickConfigure(configured);
  pid_t dialog = 0;
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return (dialog = DialogProcess()) != 0; }, kLimit));

  obs->WriteRoom("alpha", {"甲\t第一条", "乙\t对话框打开时的新弹幕，更长一些"});
  EXPECT_TRUE(obs->WaitForLog("message 1: 乙:对话框打开时的新弹幕，更长一些", kLimit));
  const Image during = WaitForPicture(*obs, live, &before);
  EXPECT_FALSE(during == before) << "the live source did not draw while the dialog was open";
  EXPECT_FALSE(obs->LogHas("configure \"configured\""));  // still open

  kill(dialog, SIGTERM);
  EXPECT_TRUE(obs->WaitForLog("configure \"configured\": settings not applied", kLimit));
  for (obs_source_t* s : {live, configured}) {
    obs_source_dec_showing(s);
    obs_source_release(s);
  }
}

// One settings dialog at a time: a click on "设置…" while one is open (of
// this source or another) queues nothing, so no second dialog opens by
// itself once the first is closed.
TEST_F(ObsModuleTest, ClicksWhileTheSettingsDialogIsOpenOpenNoSecondDialog) {
  unsetenv("QUENDO_FORM");
  obs->WriteRoom("alpha", {"甲\t第一条"});
  ASSERT_TRUE(obs->LoadModule());
  obs_source_t* first = NewSource("first", R"({"room_name": "alpha"})");
  obs_source_t* second = NewSource("second", R"({"room_name": "alpha"})");
  ClickConfigure(first);
  pid_t dialog = 0;
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return (dialog = DialogProcess()) != 0; }, kLimit));
  ClickConfigure(first);
  ClickConfigure(second);
  EXPECT_TRUE(obs->LogHas("configure \"first\": a settings dialog is open already"));
  EXPECT_TRUE(obs->LogHas("configure \"second\": a settings dialog is open already"));

  kill(dialog, SIGTERM);
  ASSERT_TRUE(obs->WaitForLog("configure \"first\": settings not applied", kLimit));
  // A task posted now runs after anything that was queued: a queued click
  // would hold it behind a second dialog.
  obs_source_t* marker = NewSource("marker", R"({"room_name": "alpha"})");
  obs_source_inc_showing(marker);
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return HasUserValue(marker, "innerId"); }, kLimit));
  EXPECT_EQ(DialogProcess(), 0) << "a second dialog opened by itself";
  EXPECT_FALSE(obs->LogHas("configure \"second\": settings"));

  // The next click opens a dialog again.
  ClickConfigure(second);
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return (dialog = DialogProcess()) != 0; }, kLimit));
  if (dialog) kill(dialog, SIGTERM);
  EXPECT_TRUE(obs->WaitForLog("configure \"second\": settings not applied", kLimit));
  obs_source_dec_showing(marker);
  for (obs_source_t* s : {first, second, marker}) obs_source_release(s);
}

// OBS quits while the settings dialog is open: the unload closes the dialog
// rather than waiting for the streamer to answer it.
TEST_F(ObsModuleTest, QuittingWithTheSettingsDialogOpenClosesIt) {
  unsetenv("QUENDO_FORM");
  obs->WriteRoom("alpha", {"甲\t第一条"});
  ASSERT_TRUE(obs->LoadModule());
  obs_source_t* configured = NewSource("configured", R"({"room_name": "alpha", "show_second": 1})");
  obs_source_inc_showing(configured);
  ClickConfigure(configured);
  pid_t dialog = 0;
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return (dialog = DialogProcess()) != 0; }, kLimit));
  obs_source_dec_showing(configured);
  obs_source_release(configured);

  std::atomic<bool> done{false};
  std::thread quit([&] {
    obs->Shutdown();
    done = true;
  });
  const bool ended = ObsProcess::WaitUntil([&] { return done.load(); }, kLimit);
  if (!ended) kill(dialog, SIGKILL);  // so that the shutdown, and this test, can end
  quit.join();
  EXPECT_TRUE(ended) << "the unload waited for the dialog";
  EXPECT_TRUE(obs->LogHas("the host is quitting; the settings dialog was closed"));
  EXPECT_TRUE(obs->LogHas("configure \"configured\": settings not applied"));
  EXPECT_FALSE(Running(dialog));
}

// Settings of a collection edited by hand or by another version: values
// of the wrong JSON type, a missing key, a size no frame can have.
TEST_F(ObsModuleTest, BadSettingsKeepTheirValuesAndNeverStopTheFrames) {
  obs->WriteRoom("alpha", {"甲\tAlpha"});
  ASSERT_TRUE(obs->LoadModule());
  struct Case {
    const char* name;
    const char* json;
    const char* key;
    const char* kept;  // the setting as OBS must still hold it
  };
  const Case cases[] = {
      {"text-for-number", R"({"room_name": "alpha", "fontSize": "big"})", "fontSize", "string:big"},
      {"number-for-text", R"({"room_name": 12345, "fontSize": 30})", "room_name", "int:12345"},
      {"no-room", R"({"fontSize": 30})", "room_name", "string:"},  // the default
      {"object", R"({"room_name": "alpha", "font": {"name": "x"}})", "font", "other"},
      {"huge-size", R"({"room_name": "alpha", "cx": 1e9, "cy": 50})", "cx", "double:1000000000.000000"},
      {"no-such-font", R"({"room_name": "alpha", "font": "No Such Font 42"})", "font",
       "string:No Such Font 42"},
  };
  std::vector<obs_source_t*> sources;
  for (const Case& c : cases) {
    obs_source_t* s = NewSource(c.name, c.json);
    ASSERT_NE(s, nullptr) << c.name;
    obs_source_inc_showing(s);
    sources.push_back(s);
  }
  ASSERT_TRUE(obs->WaitForLog("size cx/cy 1e+09x50 is outside 1..16384", kLimit));
  ASSERT_TRUE(obs->WaitForLog("\"font\" is not a text, number or boolean", kLimit));
  // The font-not-found box, in the text of the module's locale file for
  // OBS's locale (en-US here).
  EXPECT_TRUE(obs->WaitForLog(
      "message box: The font “No Such Font 42” was not found; choose an installed font", kLimit));
  // Every source keeps drawing (its own size for the huge one).
  for (size_t i = 0; i < sources.size(); ++i)
    EXPECT_GT(WaitForPicture(*obs, sources[i]).InkCount(), 0u) << cases[i].name;
  EXPECT_LE(obs_source_get_width(sources[4]), 16384u);
  for (size_t i = 0; i < sources.size(); ++i)
    EXPECT_EQ(Setting(sources[i], cases[i].key), cases[i].kept) << cases[i].name;
  for (obs_source_t* s : sources) {
    obs_source_dec_showing(s);
    obs_source_release(s);
  }
}

// libobs unloads the modules before it destroys the sources still alive:
// the unload ends them, and their later destroy finds nothing to call.
TEST_F(ObsModuleTest, SourcesLeftAtShutdownEndWithTheUnload) {
  obs->WriteRoom("alpha", {"甲\tAlpha"});
  ASSERT_TRUE(obs->LoadModule());
  // Held by a scene on the output, as OBS's window leaves them at exit.
  obs_scene_t* scene = obs_scene_create("left");
  obs_source_t* shown = NewSource("shown", R"({"room_name": "alpha", "show_second": 1})");
  obs_source_t* idle = NewSource("idle", R"({"room_name": "alpha"})");
  obs_scene_add(scene, shown);
  obs_set_output_source(0, obs_scene_get_source(scene));
  ASSERT_GT(WaitForPicture(*obs, shown).InkCount(), 0u);
  obs_source_release(shown);
  obs_source_release(idle);
  obs_scene_release(scene);
  obs->Shutdown();
  EXPECT_TRUE(obs->LogHas("command: stop:"));
  EXPECT_TRUE(obs->LogHas("[miravo-danmu] unloaded"));
  EXPECT_EQ(ObsProcess::LiveWindows(), 0);
}

TEST_F(ObsModuleTest, ASecondLoadRegistersNothing) {
  ASSERT_TRUE(obs->LoadModule());
  EXPECT_FALSE(obs->LoadModule());
  EXPECT_TRUE(obs->LogHas("already loaded in this process"));
  int ours = 0;
  const char* id = nullptr;
  for (size_t i = 0; obs_enum_input_types(i, &id); ++i)
    if (std::string(id).rfind("miravo_danmu", 0) == 0) ++ours;
  EXPECT_EQ(ours, 1);
}

TEST(ObsModuleLoadTest, AMissingEngineIsMessage126AndOBSGoesOn) {
  ObsProcess obs(FolderCopy::kWithoutEngine);
  // An engine at the fixed path from the current directory is not the
  // plug-in's: it looks beside its own module only.
  std::filesystem::create_directories("plugins/MiravoQuendo");
  std::filesystem::copy_file(std::string(MIRAVO_OBS_PLUGIN_FOLDER) + "/data/plugins/MiravoQuendo/Quendo.dll",
                             "plugins/MiravoQuendo/Quendo.dll");
  obs.LoadModule();
  EXPECT_TRUE(obs.LogHas(std::string("message box: ") + kEngineMissing));
  // OBS goes on: its frames keep coming.
  const uint32_t frames = obs_get_total_frames();
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return obs_get_total_frames() > frames + 3; }, kLimit));
}

// The module's texts follow OBS's language: the button, its hint, and the
// plug-in's messages (an English explanation above the plug-in's Chinese).
TEST(ObsModuleLoadTest, TheButtonAndTheMessagesAreInOBSsLanguage) {
  struct Case {
    const char* locale;
    const char* button;
    const char* hintStart;
    const char* explained;  // null: the plug-in's text alone
  } cases[] = {
      {"en-US", "Settings…", "Opens the settings dialog", "Error 126: the plug-in's engine (Quendo.dll) is missing"},
      {"zh-CN", "设置…", "打开设置对话框", nullptr},
  };
  for (const Case& c : cases) {
    // One libobs per process: each language in a child of its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ObsProcess obs(FolderCopy::kWithoutEngine, c.locale);
      obs.LoadModule();
      obs_source_t* source = NewSource("texts", "{}");
      obs_properties_t* props = obs_source_properties(source);
      const std::string button = obs_property_description(obs_properties_get(props, "configure"));
      const std::string hint = obs_property_description(obs_properties_get(props, "configure_hint"));
      obs_properties_destroy(props);
      obs_source_release(source);
      int code = 0;
      if (button != c.button) code = 1;
      else if (hint.rfind(c.hintStart, 0) != 0) code = 2;
      else if (!obs.LogHas(std::string("message box: ") + kEngineMissing)) code = 3;
      else if (c.explained && !obs.LogHas(std::string("in OBS's language: ") + c.explained)) code = 4;
      else if (!c.explained && obs.LogHas("in OBS's language")) code = 5;
      if (code) for (const std::string& line : obs.Log()) fprintf(stderr, "%s\n", line.c_str());
      obs.Shutdown();
      _exit(code);
    }
    const int code = obs_test::WaitForChild(child, kLimit);
    EXPECT_TRUE(code == 0) << c.locale << ": exit " << code;
  }
}

TEST(ObsModuleLoadTest, AMissingPlugInModuleIsALogLineAndNoSourceType) {
  ObsProcess obs(FolderCopy::kWithoutPluginModule);
  EXPECT_FALSE(obs.LoadModule());
  EXPECT_TRUE(obs.LogHas("MiravoQuendo.so cannot be loaded"));
  EXPECT_EQ(obs_source_get_display_name("miravo_danmu"), nullptr);
}

// Bilibili live and Douyu rooms in OBS. The inner test runs under
// scripts/with-danmu-servers, where the services' host names lead to the
// tests' loopback stand-ins, which say danmu by themselves (Bilibili's with
// the masked names readers who are not logged in get).
TEST(ObsDanmuRoomsTest, SourcesOnBilibiliAndDouyuRoomsDrawTheirDanmu) {
  char pattern[] = "/tmp/obs-danmu-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // The scripts' namespaces exec in turn: the child is the inner test itself.
  const test_support::ChildRun run = test_support::RunChild(
      {std::string(MIRAVO_SOURCE_DIR) + "/scripts/with-danmu-servers", dir, test_support::SelfPath(),
       "--gtest_also_run_disabled_tests", "--gtest_filter=ObsModuleTest.DISABLED_SourcesOnDanmuRoomsDrawTheStandInsDanmu"},
      dir + "/inner.log", 150s);
  EXPECT_TRUE(run.PassedOneTest()) << run.output;
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

TEST_F(ObsModuleTest, DISABLED_SourcesOnDanmuRoomsDrawTheStandInsDanmu) {
  ASSERT_TRUE(obs->LoadModule());
  const std::string common = R"(, "show_second": 1, "show_size": 1, "fontSize": 40, "no_thanks_string": "等待")";
  obs_source_t* bilibili = NewSource("bilibili", R"({"room_name": "bilibili:76")" + common + "}");
  obs_source_t* douyu = NewSource("douyu", R"({"room_name": "douyu:9999")" + common + "}");
  ASSERT_TRUE(bilibili && douyu);
  for (obs_source_t* s : {bilibili, douyu}) obs_source_inc_showing(s);
  // A pick of each room: a masked name's danmu, and one of Douyu's lines.
  auto picked = [&](const std::vector<std::string>& parts) {
    for (const std::string& line : obs->Log())
      if (line.find("message 1: ") != std::string::npos)
        for (const std::string& part : parts)
          if (line.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return picked({"***:"}); }, kLimit)) << "a Bilibili danmu";
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return picked({"鱼丸:", "火箭:", "路人:", "老粉:"}); }, kLimit))
      << "a Douyu danmu";
  EXPECT_TRUE(obs->LogHas("Quendo room bilibili:76: reading danmu from"));
  EXPECT_TRUE(obs->LogHas("Quendo room douyu:9999: joined"));
  Image b, d;
  EXPECT_TRUE(ObsProcess::WaitUntil(
      [&] {
        b = obs->Render(bilibili);
        d = obs->Render(douyu);
        return b.InkCount() > 0 && d.InkCount() > 0 && !(b == d);
      },
      kLimit))
      << "both sources draw their rooms' danmu";
  for (obs_source_t* s : {bilibili, douyu}) {
    obs_source_dec_showing(s);
    obs_source_release(s);
  }
}

}  // namespace

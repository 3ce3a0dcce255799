// Whole runs of scene-host in a temp copy of the install tree, never in
// build/run itself.
#include <gtest/gtest.h>

#include <cairo.h>
#include <obs_host.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include "irc_servers.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

class SceneHostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/scene-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    const fs::path run = SCENE_HOST_RUN_DIR;
    ASSERT_TRUE(fs::exists(SCENE_HOST_PLUGIN_MODULE)) << "the plug-in module is not built";
    // The host finds its folder from its own file, so it is copied; the
    // layers are shared through a link.
    fs::copy_file(run / "scene-host", root_ / "scene-host");
    fs::create_directory_symlink(run / "lib", root_ / "lib");
    fs::create_directories(root_ / "plugins/MiravoQuendo/rooms");
    fs::copy_file(SCENE_HOST_PLUGIN_MODULE, root_ / "plugins/MiravoQuendo.so");
    fs::copy_file(run / "plugins/MiravoQuendo/Quendo.dll",
                  root_ / "plugins/MiravoQuendo/Quendo.dll");
    std::ofstream(root_ / "plugins/MiravoQuendo/rooms/t.txt") << "甲\t第一条\n";
    start_ = root_ / "start";
    fs::create_directory(start_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void WriteScene(const std::string& json) { std::ofstream(start_ / "scene.json") << json; }

  // Runs the host from start_ with `args` (through `wrapper`, a command
  // that runs the host as its arguments, when given); returns its exit code.
  int Run(const std::string& args, const std::string& wrapper = "") {
    std::string command = "cd '" + start_.string() + "' && QUENDO_TRACE=1 " + wrapper + " '" +
                          (root_ / "scene-host").string() + "' " + args +
                          " >stdout.txt 2>stderr.txt </dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stdout() { return ReadFile(start_ / "stdout.txt"); }
  std::string Stderr() { return ReadFile(start_ / "stderr.txt"); }

  fs::path root_, start_;
};

const char* kScene = R"({
  "canvas": {"width": "640", "height": "200"},
  "sources": {
    "one": {
      "class": "Miravo随机弹幕显示插件",
      "x": "10", "y": "20",
      "data": {"room_name": "t", "show_second": "1", "font": "Arial", "fontSize": "40"}
    },
    "ghost": {"class": "NoSuchClass", "data": {}}
  }
})";

TEST_F(SceneHostRun, RunsTheSceneAndSavesWhatThePluginWrote) {
  WriteScene(kScene);
  ASSERT_EQ(Run("--scene scene.json --frames 12 --fps 60 --out out"), 0) << Stderr();

  const fs::path out = start_ / "out";  // given paths are taken from the start folder
  for (const char* name : {"last.png", "frame-0000.png", "host.log"})
    EXPECT_TRUE(fs::exists(out / name)) << name;
  EXPECT_EQ(ReadFile(out / "last.png").substr(1, 3), "PNG");

  const std::string log = ReadFile(out / "host.log");
  EXPECT_NE(log.find("MiravoQuendo.so: LoadPlugin succeeded"), std::string::npos) << log;
  EXPECT_NE(log.find("command: start:"), std::string::npos) << log;
  EXPECT_NE(log.find("message 1: 甲:第一条"), std::string::npos) << log;
  EXPECT_NE(log.find("command: quit"), std::string::npos) << log;
  EXPECT_NE(log.find("no source class \"NoSuchClass\""), std::string::npos) << log;

  XConfig saved;
  ASSERT_TRUE(saved.Open((start_ / "scene.json").c_str())) << saved.LastError();
  XElement* data = saved.GetRootElement()->GetElement(u"sources")->GetElement(u"one")->GetElement(
      u"data");
  ASSERT_NE(data, nullptr);
  const std::u16string innerId = data->GetString(u"innerId", u"");
  EXPECT_FALSE(innerId.empty());
  EXPECT_NE(log.find("command: start:" + obs_host::ToUtf8(innerId)), std::string::npos);
  EXPECT_GE(data->GetFloat(u"baseSizeCX", 0.0f), 32.0f);
  EXPECT_GE(data->GetFloat(u"baseSizeCY", 0.0f), 32.0f);
  EXPECT_EQ(obs_host::ToUtf8(data->GetString(u"room_name", u"")), "t");

  // The comment is drawn: some pixel of the source's box is not black.
  cairo_surface_t* png = cairo_image_surface_create_from_png((out / "last.png").c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 640);
  EXPECT_EQ(cairo_image_surface_get_height(png), 200);
  const unsigned char* pixels = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  int lit = 0;
  for (int y = 20; y < 200; ++y)
    for (int x = 10; x < 640; ++x) {
      uint32_t p = *reinterpret_cast<const uint32_t*>(pixels + y * stride + x * 4);
      lit += (p & 0x00FFFFFFu) != 0;
    }
  cairo_surface_destroy(png);
  EXPECT_GT(lit, 50);
}

// The pixels of rows [top, bottom) of a PNG, and how many are not black.
struct Rows {
  std::vector<uint32_t> pixels;
  int lit = 0;
};
Rows RowsOf(const fs::path& png, int top, int bottom) {
  Rows rows;
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* pixels = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const int width = cairo_image_surface_get_width(image);
    for (int y = top; y < bottom && y < cairo_image_surface_get_height(image); ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t p = *reinterpret_cast<const uint32_t*>(pixels + y * stride + x * 4);
        rows.pixels.push_back(p);
        rows.lit += (p & 0x00FFFFFFu) != 0;
      }
  }
  cairo_surface_destroy(image);
  return rows;
}

std::u16string SavedInnerId(const fs::path& scene, const char16_t* source) {
  XConfig saved;
  if (!saved.Open(scene.c_str())) return u"(unreadable)";
  XElement* data =
      saved.GetRootElement()->GetElement(u"sources")->GetElement(source)->GetElement(u"data");
  return data ? data->GetString(u"innerId", u"") : u"(no data)";
}

// A source on room `room` at row `y`, with `innerId` when it is not empty.
std::string SourceJson(const std::string& name, const std::string& room, int y,
                       const std::string& innerId) {
  return "\"" + name + R"(": {"class": "Miravo随机弹幕显示插件", "x": "0", "y": ")" +
         std::to_string(y) + R"(", "data": {"room_name": ")" + room +
         R"(", "show_second": "1", "fontSize": "30", "font": "Arial")" +
         (innerId.empty() ? "" : R"(, "innerId": ")" + innerId + "\"") + "}}";
}

std::string SceneJson(const std::vector<std::string>& sources) {
  std::string json = R"({"canvas": {"width": "400", "height": "200"}, "sources": {)";
  for (size_t i = 0; i < sources.size(); ++i) json += (i ? ", " : "") + sources[i];
  return json + "}}";
}

// Each source binds to an endpoint of its own, whatever its saved "innerId"
// names: two sources of one scene file that share an id (a copied source),
// and a source whose id the next run gives to a source added before it
// (window ids start from the same number in every run).
TEST_F(SceneHostRun, SourcesWhoseIdsNameAnotherSourcesEndpointShowTheirOwnRooms) {
  std::ofstream(root_ / "plugins/MiravoQuendo/rooms/ra.txt") << "甲\tAAAA\n";
  std::ofstream(root_ / "plugins/MiravoQuendo/rooms/rb.txt") << "乙\t乙的另一条弹幕 BB\n";
  const fs::path scene = start_ / "scene.json";
  const char* args = "--scene scene.json --frames 20 --fps 60 --out out --png-every 0";

  // Alone, the source on room "ra" draws its comment in the top rows.
  WriteScene(SceneJson({SourceJson("x", "ra", 0, "")}));
  ASSERT_EQ(Run(args), 0) << Stderr();
  const std::u16string firstRunId = SavedInnerId(scene, u"x");
  ASSERT_FALSE(firstRunId.empty());
  const Rows alone = RowsOf(start_ / "out/last.png", 0, 100);
  ASSERT_GT(alone.lit, 50);
  const std::string id = obs_host::ToUtf8(firstRunId);

  struct Case {
    const char* story;
    std::vector<std::string> sources;  // "x" on "ra" at the top, "y" on "rb" below
  } cases[] = {
      {"a shared id", {SourceJson("x", "ra", 0, id), SourceJson("y", "rb", 100, id)}},
      {"the next run gives the saved id to a source before it",
       {SourceJson("y", "rb", 100, ""), SourceJson("x", "ra", 0, id)}},
  };
  for (const Case& c : cases) {
    WriteScene(SceneJson(c.sources));
    ASSERT_EQ(Run(args), 0) << c.story << ": " << Stderr();
    const std::u16string x = SavedInnerId(scene, u"x"), y = SavedInnerId(scene, u"y");
    EXPECT_NE(x, y) << c.story;
    EXPECT_FALSE(x.empty() || y.empty()) << c.story;
    // The first source bound got the first window, the saved id.
    EXPECT_TRUE(x == firstRunId || y == firstRunId) << c.story;
    const Rows top = RowsOf(start_ / "out/last.png", 0, 100);
    const Rows bottom = RowsOf(start_ / "out/last.png", 100, 200);
    EXPECT_EQ(top.pixels, alone.pixels) << c.story << ": x does not show its own room's comment";
    EXPECT_GT(bottom.lit, 50) << c.story;
    EXPECT_NE(bottom.pixels, top.pixels) << c.story << ": y shows x's comment";
    const std::string log = ReadFile(start_ / "out/host.log");
    EXPECT_NE(log.find("command: Set:" + obs_host::ToUtf8(x) + "{|}"), std::string::npos) << log;
    EXPECT_NE(log.find("command: Set:" + obs_host::ToUtf8(y) + "{|}"), std::string::npos) << log;
  }
}

TEST_F(SceneHostRun, ConfigureAppliesTheFormAndTakesTheNewSize) {
  WriteScene(kScene);
  std::ofstream(start_ / "form.json") << R"({"fontSize": "30", "room_name": "t"})";
  ASSERT_EQ(Run("--scene scene.json --frames 3 --fps 100 --out out --configure one "
                "--form form.json"),
            0)
      << Stderr();
  EXPECT_NE(Stdout().find("configure \"one\": settings applied"), std::string::npos) << Stdout();

  XConfig saved;
  ASSERT_TRUE(saved.Open((start_ / "scene.json").c_str())) << saved.LastError();
  XElement* one = saved.GetRootElement()->GetElement(u"sources")->GetElement(u"one");
  EXPECT_EQ(one->GetElement(u"data")->GetInt(u"fontSize", 0), 30);
  EXPECT_GE(one->GetFloat(u"cx", 0.0f), 32.0f);
  EXPECT_GE(one->GetFloat(u"cy", 0.0f), 32.0f);
}

TEST_F(SceneHostRun, CancelledConfigureSaysSo) {
  WriteScene(kScene);
  std::ofstream(start_ / "form.json") << R"({"cancel": true})";
  ASSERT_EQ(Run("--scene scene.json --frames 1 --fps 100 --out out --configure one "
                "--form form.json"),
            0)
      << Stderr();
  EXPECT_NE(Stdout().find("configure \"one\": settings not applied"), std::string::npos);
}

TEST_F(SceneHostRun, FilesThatCannotBeReadOrWrittenEndTheRun) {
  WriteScene(kScene);
  std::ofstream(start_ / "a-file") << "x";
  std::ofstream(start_ / "broken.json") << "{\"sources\": [";
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--scene missing.json --frames 1", "cannot read the scene"},
      {"--scene broken.json --frames 1", "cannot read the scene"},
      {"--scene scene.json --frames 1 --out a-file/out", "cannot create the folder"},
      {"--scene scene.json --frames 1 --configure one --form nothing.json",
       "cannot read the form file"},
      {"--scene scene.json --frames 1 --configure nobody", "no source \"nobody\""},
      {"--frames many", "--frames"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(Run(c.args), 0) << c.args;
    const std::string err = Stderr();
    EXPECT_NE(err.find(c.says), std::string::npos) << c.args << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
  }
  EXPECT_EQ(ReadFile(start_ / "broken.json"), "{\"sources\": [") << "a bad scene is never saved";
}

}  // namespace

TEST_F(SceneHostRun, UntilEndsTenFramesAfterTheLineOrFailsWithoutIt) {
  WriteScene(kScene);
  ASSERT_EQ(Run("--scene scene.json --frames 1000 --fps 200 --out out --until 'LoadPlugin succeeded'"),
            0)
      << Stderr();
  // Seen at the first frame, then ten more.
  EXPECT_NE(ReadFile(start_ / "out/host.log").find("scene-host: 11 frames run"), std::string::npos)
      << ReadFile(start_ / "out/host.log");

  EXPECT_EQ(Run("--scene scene.json --frames 5 --fps 200 --out out2 --until 'never logged'"), 1);
  EXPECT_NE(Stderr().find("no log line held \"never logged\" within 5 frames"), std::string::npos)
      << Stderr();
}

// The pixels of a frame (a 640x200 canvas, the source at 10,20) that are
// not black: how much of the text is drawn (-1: the PNG cannot be read).
static int LitPixels(const fs::path& frame) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(frame.c_str());
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return -1;
  }
  const unsigned char* pixels = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  int lit = 0;
  for (int y = 20; y < 200; ++y)
    for (int x = 10; x < 640; ++x)
      lit += (*reinterpret_cast<const uint32_t*>(pixels + y * stride + x * 4) & 0x00FFFFFFu) != 0;
  cairo_surface_destroy(png);
  return lit;
}

// A network room through the whole host: ngircd on 127.0.0.1, a chatter of
// the test's own saying a line in Chinese with emoji until the run ends,
// and the source's frame drawing it.
TEST_F(SceneHostRun, ShowsTheChatOfANetworkRoom) {
  if (std::system("command -v ngircd >/dev/null 2>&1") != 0) GTEST_FAIL() << "ngircd is not installed: run scripts/bootstrap";
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const int port = irc_test::FreePort();
  irc_test::ServerProcess server;
  ASSERT_TRUE(irc_test::StartNgircd(&server, irc_test::WriteNgircdConfig(root_.string(), port, 0, {}),
                                    (root_ / "ngircd.log").string()));
  ASSERT_TRUE(irc_test::WaitForPort(port, std::chrono::seconds(5), nullptr));
  std::atomic<bool> done{false};
  std::thread chatter([&] {
    irc_test::Peer peer = irc_test::ConnectLoopback(port);
    if (!peer.Open()) return;
    std::string line;
    peer.SendLine("NICK chatter");
    peer.SendLine("USER chatter 0 * :chatter");
    if (!peer.WaitFor(":irc.test 001", &line, std::chrono::seconds(5), nullptr)) return;
    peer.SendLine("JOIN #chan");
    for (int i = 0; i < 600 && !done; ++i) {
      peer.SendLine("PRIVMSG #chan :你好，直播间 🎉");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  WriteScene(R"({
    "canvas": {"width": "640", "height": "200"},
    "sources": {"one": {"class": "Miravo随机弹幕显示插件", "x": "10", "y": "20",
      "data": {"room_name": "irc://localhost:)" + std::to_string(port) + R"(/#chan", "show_second": "1",
               "font": "Arial", "fontSize": "40", "no_thanks_string": "WAITING"}}}
  })");
  const int code = Run("--scene scene.json --frames 1200 --fps 60 --out out --until 'message 1: chatter:你好，直播间 🎉'");
  done = true;
  chatter.join();
  server.Stop();
  const std::string log = ReadFile(start_ / "out/host.log");
  ASSERT_EQ(code, 0) << Stderr() << log;
  EXPECT_NE(log.find("joined"), std::string::npos) << log;
  EXPECT_GT(LitPixels(start_ / "out/last.png"), 50) << "the chat line is drawn";
}

// Bilibili live and Douyu rooms through the whole host, read from the
// tests' loopback stand-ins saying danmu by themselves
// (scripts/with-danmu-servers: the services' host names are 127.0.0.1 in a
// private network namespace), and the source's frame drawing them.
TEST_F(SceneHostRun, ShowsTheDanmuOfBilibiliAndDouyuRooms) {
  const struct {
    const char* room;
    const char* shown;
  } rooms[] = {{"bilibili:76", "message 1: 折***:主播好！"}, {"douyu:9999", "message 1: 鱼丸:斗鱼的弹幕来了 🐟"}};
  for (const auto& r : rooms) {
    SCOPED_TRACE(r.room);
    WriteScene(R"({
      "canvas": {"width": "640", "height": "200"},
      "sources": {"one": {"class": "Miravo随机弹幕显示插件", "x": "10", "y": "20",
        "data": {"room_name": ")" + std::string(r.room) + R"(", "show_second": "1", "show_size": "1",
                 "font": "Arial", "fontSize": "40", "no_thanks_string": "WAITING"}}}
    })");
    const std::string wrapper = "'" + std::string(SCENE_HOST_SOURCE_DIR) + "/scripts/with-danmu-servers' '" +
                                (root_ / "danmu").string() + "'";
    const int code = Run("--scene scene.json --frames 1200 --fps 60 --out out --until '" + std::string(r.shown) + "'", wrapper);
    const std::string log = ReadFile(start_ / "out/host.log");
    ASSERT_EQ(code, 0) << Stderr() << log << ReadFile(root_ / "danmu/servers.log");
    EXPECT_GT(LitPixels(start_ / "out/last.png"), 50) << "the danmu is drawn";
  }
}

TEST_F(SceneHostRun, PngEveryChoosesTheFramesWrittenAndTheLogSumsUpFrameTimes) {
  WriteScene(kScene);
  auto frames = [&](const char* out) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(start_ / out))
      if (entry.path().filename().string().rfind("frame-", 0) == 0)
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // 450 frames at 200 a second: seconds 0, 1 and 2.
  ASSERT_EQ(Run("--scene scene.json --frames 450 --fps 200 --out every2 --png-every 2"), 0)
      << Stderr();
  EXPECT_EQ(frames("every2"), (std::vector<std::string>{"frame-0000.png", "frame-0002.png"}));
  ASSERT_EQ(Run("--scene scene.json --frames 5 --fps 200 --out none --png-every 0"), 0)
      << Stderr();
  EXPECT_TRUE(frames("none").empty());
  EXPECT_TRUE(fs::exists(start_ / "none/last.png"));

  const std::string log = ReadFile(start_ / "none/host.log");
  EXPECT_NE(log.find("scene-host: frame times over 5 frames: median "), std::string::npos) << log;
  EXPECT_NE(log.find(" ms; the frames took "), std::string::npos) << log;
}

TEST_F(SceneHostRun, AStartRemovesWhatAKilledSaveOfTheSceneLeft) {
  WriteScene(kScene);
  std::ofstream(start_ / "scene.json.tmp-k1LLed") << "{\"half a sce";
  std::ofstream(start_ / "notes.json.tmp-k1LLed") << "someone else's";
  ASSERT_EQ(Run("--scene scene.json --frames 1 --fps 100 --out out --png-every 0"), 0)
      << Stderr();
  EXPECT_FALSE(fs::exists(start_ / "scene.json.tmp-k1LLed"));
  EXPECT_EQ(ReadFile(start_ / "notes.json.tmp-k1LLed"), "someone else's");
  EXPECT_NE(ReadFile(start_ / "out/host.log").find("scene.json.tmp-k1LLed\", left by a save"),
            std::string::npos);
}

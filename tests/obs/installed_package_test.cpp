// The package as its installer put it, in a libobs process on Windows
// (under Wine: scripts/check-obs-windows runs each suite in a process of its
// own and arranges the installed folder before each):
//
//   InstalledPackage.*  the project's stand-in runtime (mscoree.dll) and the
//                       scripted engine (tests/scripted_engine) beside the
//                       plug-in, copied there by the stage, never packaged
//   WithoutDotNet.*     the package as installed, with the system's own
//                       mscoree (Wine's, with no .NET Framework behind it)
//   WithoutEngine.*     the stand-in runtime, and no Quendo.dll at all
#include <windows.h>

#include <stdio.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <obs-module.h>
#include <util/bmem.h>

#include "obs_harness.h"

using namespace std::chrono_literals;
using obs_test::Image;
using obs_test::NewSource;
using obs_test::ObsProcess;
using obs_test::Setting;

namespace {

// Under Wine on two cores the first frames of llvmpipe take a while.
constexpr auto kLimit = 60s;

const char kMessage126[] = "错误码126，缺少dll，请将插件包中内容（包括1个dll文件和1个目录）全部复制到obs的plugins目录下，不要分开放置。";
const char kMessage127[] = "错误码127，无法初始化环境，请检查.net framework 4.0 运行环境是否安装。";
const char kMessage128[] = "错误码128，无法初始化环境，请检查.net framework 4.0 运行环境是否安装。";

double Number(obs_source_t* source, const char* key) {
  obs_data_t* settings = obs_source_get_settings(source);
  const double value = obs_data_get_double(settings, key);
  obs_data_release(settings);
  return value;
}

// libobs's frames go on.
void ExpectLibobsGoesOn() {
  const uint32_t frames = obs_get_total_frames();
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return obs_get_total_frames() > frames + 3; }, kLimit))
      << "libobs's frames stopped";
}

// The streamer answers every box of ours (OK); true once none is left.
bool CloseBoxes() {
  return ObsProcess::WaitUntil(
      [] {
        HWND box = FindWindowW(nullptr, L"Miravo随机弹幕");
        if (box) PostMessageW(box, WM_CLOSE, 0, 0);
        return box == nullptr;
      },
      kLimit);
}

// The unload (inside obs_shutdown) leaves no window of ours, and libobs
// then holds no block: everything the module took from it went back.
void ExpectCleanUnload(ObsProcess& obs) {
  obs.Shutdown();
  EXPECT_TRUE(obs.LogHas("[miravo-danmu] unloaded"));
  EXPECT_EQ(ObsProcess::LiveWindows(), 0);
  EXPECT_EQ(bnum_allocs(), 0);
}

TEST(InstalledPackage, RegistersDrawsTheScriptAndKeepsItsSettings) {
  ObsProcess obs;
  ASSERT_TRUE(obs.LoadModule());
  ASSERT_STREQ(obs_source_get_display_name("miravo_danmu"), "Miravo随机弹幕");
  EXPECT_FALSE(obs.LogHas("message box:"));

  // Two sources: the scripted engine's last comment is "Danmu 弹幕 N 号",
  // in UTF-16 for the first and in code page 936 for the second, so two
  // pictures that differ show both comments arrived and were drawn (the
  // hint before them is the same for both).
  obs_source_t* first = NewSource("first", R"({"room_name": "demo", "fontSize": 40})");
  obs_source_t* second = NewSource("second", R"({"room_name": "demo", "fontSize": 40})");
  obs_scene_t* scene = obs_scene_create("wine");
  obs_scene_add(scene, first);
  obs_sceneitem_t* item = obs_scene_add(scene, second);
  vec2 below{};
  below.y = 200;
  obs_sceneitem_set_pos(item, &below);
  obs_set_output_source(0, obs_scene_get_source(scene));
  ASSERT_TRUE(obs.WaitForLog("scripted engine: source 2: script done", kLimit));
  // The frame after the last message.
  const uint32_t frames = obs_get_total_frames();
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return obs_get_total_frames() > frames + 2; }, kLimit));
  const Image one = obs.Render(first), two = obs.Render(second);
  EXPECT_GT(one.InkCount(), 100u);
  EXPECT_GT(two.InkCount(), 100u);
  EXPECT_FALSE(one == two) << "both sources still show the same picture";

  // What the plug-in and the engine wrote is in OBS's settings.
  EXPECT_NE(Setting(first, "innerId"), "missing");
  EXPECT_EQ(Setting(first, "innerId").rfind("string:", 0), 0u);
  EXPECT_GT(Number(first, "baseSizeCX"), 32.0);
  EXPECT_GT(Number(first, "baseSizeCY"), 16.0);
  EXPECT_EQ(Setting(first, "scriptInt"), "int:72");
  EXPECT_EQ(Setting(first, "scriptText").rfind("string:甲", 0), 0u) << Setting(first, "scriptText");
  EXPECT_EQ(Setting(second, "scriptInt"), "int:72");

  // Hidden from every view: the scene ends with "stop:".
  const std::string id = Setting(first, "innerId").substr(7);
  obs_set_output_source(0, nullptr);
  EXPECT_TRUE(obs.WaitForLog("scripted engine: stop:" + id, kLimit));

  obs_source_release(first);
  obs_source_release(second);
  obs_scene_release(scene);
  ExpectCleanUnload(obs);
}

TEST(InstalledPackage, TheSettingsButtonRunsTheEnginesForm) {
  ObsProcess obs(obs_test::FolderCopy::kComplete, "zh-CN");  // the button's text in Chinese
  ASSERT_TRUE(obs.LoadModule());
  obs_source_t* source = NewSource("configured", R"({"room_name": "demo", "fontSize": 30})");
  obs_properties_t* properties = obs_source_properties(source);
  obs_property_t* button = obs_properties_get(properties, "configure");
  ASSERT_NE(button, nullptr);
  EXPECT_STREQ(obs_property_description(button), "设置…");
  obs_property_button_clicked(button, source);
  ASSERT_TRUE(obs.WaitForLog("configure \"configured\": settings applied", kLimit));
  EXPECT_TRUE(obs.LogHas("scripted engine: form for "));
  EXPECT_EQ(Setting(source, "fontSize"), "int:44");
  EXPECT_GT(obs_source_get_width(source), 0u);
  obs_properties_destroy(properties);
  obs_source_release(source);
  ExpectCleanUnload(obs);
}

TEST(WithoutDotNet, TheStartUpMessageIsLoggedAndLibobsGoesOn) {
  ObsProcess obs;
  EXPECT_FALSE(obs.LoadModule());
  const bool has127 = obs.LogHas(std::string("message box: ") + kMessage127);
  const bool has128 = obs.LogHas(std::string("message box: ") + kMessage128);
  EXPECT_TRUE(has127 || has128) << "neither message 127 nor 128 in libobs's log";
  EXPECT_FALSE(obs.LogHas("message box: 错误码126"));
  EXPECT_EQ(obs_source_get_display_name("miravo_danmu"), nullptr);
  ExpectLibobsGoesOn();
  // The failed load keeps its box until the streamer closes it.
  EXPECT_TRUE(ObsProcess::WaitUntil([] { return FindWindowW(nullptr, L"Miravo随机弹幕"); }, kLimit));
  EXPECT_TRUE(CloseBoxes());
  obs.Shutdown();
  EXPECT_EQ(ObsProcess::LiveWindows(), 0);
}

// MIRAVO_BOX_HANDSHAKE names a folder: once the box is on the screen the
// test writes "box-shown" there and waits for the stage's
// "screenshot-taken" before it goes on.
void WaitForScreenshot() {
  const char* folder = getenv("MIRAVO_BOX_HANDSHAKE");
  if (!folder || !*folder) return;
  { std::ofstream(std::string(folder) + "\\box-shown") << "box-shown\n"; }
  const std::string taken = std::string(folder) + "\\screenshot-taken";
  EXPECT_TRUE(ObsProcess::WaitUntil(
      [&] { return GetFileAttributesA(taken.c_str()) != INVALID_FILE_ATTRIBUTES; }, kLimit))
      << "the stage took no screenshot";
}

TEST(WithoutEngine, Message126IsLoggedAndShownInABoxAndTheUnloadClosesIt) {
  ObsProcess obs;
  // The stand-in runtime is there: loading goes on past message 126.
  EXPECT_TRUE(obs.LoadModule());
  EXPECT_TRUE(obs.LogHas(std::string("message box: ") + kMessage126));
  HWND box = nullptr;
  EXPECT_TRUE(ObsProcess::WaitUntil(
      [&] {
        box = FindWindowW(nullptr, L"Miravo随机弹幕");
        return box != nullptr && IsWindowVisible(box);
      },
      kLimit))
      << "no message box on the screen";
  if (box) WaitForScreenshot();
  ExpectLibobsGoesOn();
  ExpectCleanUnload(obs);
}

}  // namespace

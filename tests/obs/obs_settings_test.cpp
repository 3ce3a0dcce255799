// OBS's side of a source's settings: the defaults the type gives OBS, OBS
// replacing the settings (its Defaults button, undo, a remote control), and
// what the module writes back into them.
#include <stdint.h>

#include <string>

#include <gtest/gtest.h>
#include <obs.h>

#include "obs_fixture.h"

using obs_test::HasUserValue;
using obs_test::Image;
using obs_test::kLimit;
using obs_test::NewSource;
using obs_test::ObsModuleTest;
using obs_test::ObsProcess;
using obs_test::Setting;
using obs_test::SettingsJson;

namespace {

// The "Set:" payload after the id for settings that hold none of the keys:
// the engine's own defaults.
const char kDefaultPayloadTail[] =
    "{|}宋体{|}-28672{|}56{|}100{|}-16777216{|}0{|}0{|}0{|}0{|}0{|}0{|}0{|}100{|}-8355712{|}2{|}{|}"
    "$user$:$content${|}缘分弹幕随机上电视啦{|}10{|}3{|}1{|}0{|}0{|}{|}0{|}0";

// Opaque pixels of exactly this colour (0xRRGGBB): the inside of the glyphs.
size_t PixelsOf(const Image& image, uint32_t rgb) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < image.bgra.size(); i += 4) {
    const uint32_t pixel = static_cast<uint32_t>(image.bgra[i + 2]) << 16 |
                           static_cast<uint32_t>(image.bgra[i + 1]) << 8 | image.bgra[i];
    if (image.bgra[i + 3] == 255 && pixel == rgb) ++n;
  }
  return n;
}

bool DrawsIn(ObsProcess& obs, obs_source_t* source, uint32_t rgb) {
  return ObsProcess::WaitUntil([&] { return PixelsOf(obs.Render(source), rgb) > 20; }, kLimit);
}

std::string Id(obs_source_t* source) { return Setting(source, "innerId").substr(7); }

}  // namespace

// A new source, OBS's properties and the engine's dialog start from the
// same values: the engine's. OBS saves none of them as the source's own.
TEST_F(ObsModuleTest, ANewSourceStartsFromTheEnginesDefaults) {
  ASSERT_TRUE(obs->LoadModule());
  obs_data_t* defaults = obs_get_source_defaults("miravo_danmu");
  ASSERT_NE(defaults, nullptr);
  EXPECT_STREQ(obs_data_get_string(defaults, "font"), "宋体");
  EXPECT_EQ(obs_data_get_int(defaults, "fontSize"), 56);
  EXPECT_EQ(obs_data_get_int(defaults, "color"), -28672);
  EXPECT_STREQ(obs_data_get_string(defaults, "no_thanks_string"), "缘分弹幕随机上电视啦");
  EXPECT_EQ(obs_data_get_int(defaults, "show_second"), 10);
  obs_data_release(defaults);

  obs_source_t* source = NewSource("new", "{}");
  obs_source_inc_showing(source);
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return HasUserValue(source, "innerId"); }, kLimit));
  const std::string id = Id(source);
  EXPECT_TRUE(obs->WaitForLog("command: Set:" + id + kDefaultPayloadTail, kLimit));
  // Drawn in the default colour, orange.
  EXPECT_TRUE(DrawsIn(*obs, source, 0xFF9000));
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return HasUserValue(source, "baseSizeCY"); }, kLimit));
  for (const char* key : {"font", "fontSize", "color", "room_name", "show_second"})
    EXPECT_FALSE(HasUserValue(source, key)) << key << " was written back unchanged";
  obs_source_dec_showing(source);
  obs_source_release(source);
}

// OBS replaces a source's settings: undo and obs-websocket's
// SetInputSettings (obs_source_reset_settings), the Defaults button
// (cleared, then updated). The source draws the new settings, the engine
// gets them, and the endpoint stays with its id and its size.
TEST_F(ObsModuleTest, ReplacedSettingsAreDrawnAndSentAndKeepTheEndpoint) {
  obs->WriteRoom("alpha", {"甲\tAlpha 的弹幕"});
  obs->WriteRoom("beta", {"乙\t贝塔的另一条弹幕"});
  ASSERT_TRUE(obs->LoadModule());
  const std::string look = R"("show_second": 1, "show_size": 1, "fontSize": 40, "font": "Arial")";
  obs_source_t* source =
      NewSource("replaced", R"({"room_name": "alpha", "color": -65536, )" + look + "}");
  obs_source_inc_showing(source);
  ASSERT_TRUE(obs->WaitForLog("message 1: 甲:Alpha 的弹幕", kLimit));
  ASSERT_TRUE(DrawsIn(*obs, source, 0xFF0000));
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return HasUserValue(source, "baseSizeCX"); }, kLimit));
  const std::string id = Id(source);
  const std::string baseWidth = Setting(source, "baseSizeCX");

  // Undo, or a remote control: settings from elsewhere, without the
  // endpoint's keys.
  obs_data_t* other = obs_data_create_from_json(
      (R"({"room_name": "beta", "color": -16711936, )" + look + "}").c_str());
  obs_source_reset_settings(source, other);
  obs_data_release(other);
  EXPECT_TRUE(obs->WaitForLog("command: Set:" + id + "{|}Arial{|}-16711936{|}40{|}", kLimit));
  EXPECT_TRUE(obs->WaitForLog("message 1: 乙:贝塔的另一条弹幕", kLimit));
  EXPECT_TRUE(DrawsIn(*obs, source, 0x00FF00)) << "the new colour is not drawn";
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return Setting(source, "innerId") == "string:" + id; }, kLimit));
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return Setting(source, "baseSizeCX") == baseWidth; }, kLimit));

  // OBS's Defaults button.
  obs_data_t* settings = obs_source_get_settings(source);
  obs_data_clear(settings);
  obs_data_release(settings);
  obs_source_update(source, nullptr);
  EXPECT_TRUE(obs->WaitForLog("command: Set:" + id + kDefaultPayloadTail, kLimit));
  EXPECT_TRUE(DrawsIn(*obs, source, 0xFF9000)) << "the default colour is not drawn";
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return Setting(source, "innerId") == "string:" + id; }, kLimit));
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return Setting(source, "baseSizeCX") == baseWidth; }, kLimit));
  EXPECT_FALSE(HasUserValue(source, "room_name"));
  EXPECT_FALSE(HasUserValue(source, "color"));

  // What OBS saves is what is drawn: a source made from it after a restart
  // has the defaults, not the settings from before.
  obs_source_t* again = NewSource("again", SettingsJson(source));
  EXPECT_EQ(Setting(again, "color"), "int:-28672");
  EXPECT_EQ(Setting(again, "room_name"), "string:");
  EXPECT_EQ(Setting(again, "innerId"), "string:" + id);
  obs_source_release(again);
  obs_source_dec_showing(source);
  obs_source_release(source);
}

// A random colour changes with every comment; it is the engine's colour of
// the moment, not a setting: OBS's copy does not change with it.
TEST_F(ObsModuleTest, TheRandomColourOfTheMomentIsNotWrittenIntoOBSsSettings) {
  obs->WriteRoom("alpha", {"甲\t随机颜色的弹幕"});
  ASSERT_TRUE(obs->LoadModule());
  obs_source_t* source = NewSource(
      "random", R"({"room_name": "alpha", "RandomColor": 1, "show_second": 1, "show_size": 1})");
  obs_source_inc_showing(source);
  ASSERT_TRUE(obs->WaitForLog("message 203: ", kLimit));
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return HasUserValue(source, "baseSizeCY"); }, kLimit));
  const std::string before = SettingsJson(source);
  const Image first = obs_test::WaitForPicture(*obs, source);
  // Picks go on, each in a new colour, which is drawn.
  EXPECT_FALSE(obs_test::WaitForPicture(*obs, source, &first) == first);
  EXPECT_EQ(SettingsJson(source), before);
  EXPECT_FALSE(HasUserValue(source, "RandomForeColor"));
  obs_source_dec_showing(source);
  obs_source_release(source);
}

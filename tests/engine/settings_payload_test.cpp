#include <gtest/gtest.h>

#include "engine_settings.h"

namespace {

using quendo::ParseSettingsPayload;

// The payload the plug-in sends for a source with no settings and id 42,
// without its "Set:".
const std::u16string kDefaultPayload =
    u"42{|}宋体{|}-28672{|}56{|}100{|}-16777216{|}0{|}0{|}0{|}0{|}0{|}0{|}0{|}100{|}-8355712{|}"
    u"2{|}{|}$user$:$content${|}缘分弹幕随机上电视啦{|}10{|}3{|}1{|}0{|}0{|}{|}0{|}0";

TEST(SettingsPayload, DefaultPayloadGivesEveryField) {
  std::string error;
  auto parsed = ParseSettingsPayload(kDefaultPayload, &error);
  ASSERT_TRUE(parsed) << error;
  const quendo::EngineSettings& s = parsed->settings;
  EXPECT_EQ(parsed->id, 42);
  EXPECT_EQ(s.font, u"宋体");
  EXPECT_EQ(s.color, -28672);
  EXPECT_EQ(s.fontSize, 56);
  EXPECT_EQ(s.outlineColor, -8355712);
  EXPECT_EQ(s.outlineSize, 2);
  EXPECT_EQ(s.roomName, u"");
  EXPECT_EQ(s.thanksString, u"$user$:$content$");
  EXPECT_EQ(s.noThanksString, u"缘分弹幕随机上电视啦");
  EXPECT_EQ(s.showSecond, 10);
  EXPECT_EQ(s.showSize, 3);
  EXPECT_EQ(s.isNoThanks, 1);
  EXPECT_EQ(s.saveFolder, u"");
  EXPECT_EQ(s.isBackupServer, 0);
}

TEST(SettingsPayload, FieldsLandInTheirSettings) {
  // Every field distinct, so a shifted or swapped field shows.
  std::u16string payload =
      u"-7{|}F{|}1{|}2{|}3{|}4{|}5{|}6{|}7{|}8{|}9{|}10{|}11{|}12{|}13{|}14{|}room{|}thanks{|}"
      u"nothanks{|}15{|}16{|}17{|}18{|}19{|}folder{|}20{|}21";
  std::string error;
  auto parsed = ParseSettingsPayload(payload, &error);
  ASSERT_TRUE(parsed) << error;
  const quendo::EngineSettings& s = parsed->settings;
  EXPECT_EQ(parsed->id, -7);
  EXPECT_EQ(s.font, u"F");
  const int32_t numbers[] = {s.color,         s.fontSize,  s.textOpacity,   s.backgroundColor,
                             s.backgroundOpacity, s.randomColor, s.randomModeType, s.bold,
                             s.italic,        s.underline, s.outline,       s.outlineOpacity,
                             s.outlineColor,  s.outlineSize};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(numbers[i], i + 1) << "field " << i + 3;
  EXPECT_EQ(s.roomName, u"room");
  EXPECT_EQ(s.thanksString, u"thanks");
  EXPECT_EQ(s.noThanksString, u"nothanks");
  const int32_t tail[] = {s.showSecond, s.showSize, s.isNoThanks, s.isUseToolbox, s.isSaveRecord};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tail[i], 15 + i);
  EXPECT_EQ(s.saveFolder, u"folder");
  EXPECT_EQ(s.keepDanmu, 20);
  EXPECT_EQ(s.isBackupServer, 21);
}

TEST(SettingsPayload, RejectsPayloadsThatDoNotFit) {
  auto replaceField = [](int index, const std::u16string& value) {
    std::u16string payload = kDefaultPayload;
    size_t start = 0;
    for (int i = 0; i < index; ++i) start = payload.find(u"{|}", start) + 3;
    size_t end = payload.find(u"{|}", start);
    return payload.replace(start, end == std::u16string::npos ? end : end - start, value);
  };
  struct Case {
    const char* name;
    std::u16string payload;
    const char* reason;
  } cases[] = {
      {"empty", u"", "1 fields"},
      {"one field short", kDefaultPayload.substr(0, kDefaultPayload.rfind(u"{|}")), "26 fields"},
      {"a text holding the separator", replaceField(16, u"a{|}b"), "28 fields"},
      {"id not a number", replaceField(0, u"x42"), "source id"},
      {"id empty", replaceField(0, u""), "source id"},
      {"number with text after it", replaceField(3, u"56px"), "fontSize"},
      {"number too large", replaceField(2, u"4294901760"), "color"},
      {"number empty", replaceField(19, u""), "show_second"},
      {"plus sign", replaceField(20, u"+3"), "show_size"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseSettingsPayload(c.payload, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(SettingsPayload, TakesExtremeNumbersAndOddTexts) {
  std::u16string payload = kDefaultPayload;
  payload.replace(payload.find(u"-28672"), 6, u"-2147483648");
  payload.replace(payload.find(u"宋体"), 2, std::u16string(u"\xD800|x", 3));
  std::string error;
  auto parsed = ParseSettingsPayload(payload, &error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->settings.color, INT32_MIN);
  EXPECT_EQ(parsed->settings.font, std::u16string(u"\xD800|x", 3));
}

}  // namespace

// The "Set:" payload through Command: which payloads are refused and why,
// and where every field lands (read back through an applied empty form,
// which writes each stored setting to the source's window).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "engine_harness.h"

namespace engine_test {
namespace {

class SettingsTest : public EngineTest {
 protected:
  // Every setting as the engine holds it, "name|value", in payload order.
  std::vector<std::u16string> StoredSettings(int32_t id) {
    const std::string path = dir_ + "/empty-form.json";
    std::ofstream(path, std::ios::trunc) << "{}";
    setenv("QUENDO_FORM", path.c_str(), 1);
    ClearMessages();
    EXPECT_EQ(Command(u"ShowForm:" + IdText(id)), 0);
    unsetenv("QUENDO_FORM");
    std::vector<std::u16string> out;
    for (const Received& r : Messages())
      if (r.message == WM_COPYDATA && r.code >= 101 && r.code <= 103) out.push_back(r.Text());
    return out;
  }
};

std::u16string ReplaceField(std::u16string payload, int index, const std::u16string& value) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = payload.find(u"{|}", start) + 3;
  size_t end = payload.find(u"{|}", start);
  return payload.replace(start, end == std::u16string::npos ? end : end - start, value);
}

TEST_F(SettingsTest, PayloadsThatDoNotFitAreRefusedWithTheirReason) {
  const int32_t id = NewSource();
  const std::u16string good = SetCommand(id).substr(4);
  struct Case {
    const char* name;
    std::u16string payload;
    const char* reason;
  } cases[] = {
      {"empty", u"", "1 fields, expected 27"},
      {"one field short", good.substr(0, good.rfind(u"{|}")), "26 fields"},
      {"a text holding the separator", ReplaceField(good, 16, u"a{|}b"), "28 fields"},
      {"id not a number", ReplaceField(good, 0, u"x42"), "(source id) \"x42\""},
      {"id empty", ReplaceField(good, 0, u""), "source id"},
      {"id out of range", ReplaceField(good, 0, u"2147483648"), "source id"},
      {"number with text after it", ReplaceField(good, 3, u"56px"), "(fontSize) \"56px\""},
      {"number too large", ReplaceField(good, 2, u"4294901760"), "(color)"},
      {"number empty", ReplaceField(good, 19, u""), "(show_second)"},
      {"plus sign", ReplaceField(good, 20, u"+3"), "(show_size)"},
      {"full-width digits", ReplaceField(good, 20, u"３"), "(show_size)"},
  };
  for (const Case& c : cases) {
    ClearMessages();
    EXPECT_EQ(Command(u"Set:" + c.payload), 0) << c.name;
    EXPECT_TRUE(LogHas(c.reason)) << c.name << ": no log line with " << c.reason;
    EXPECT_TRUE(LogHas("keeps its previous settings")) << c.name;
  }
  // None of them changed what was stored.
  std::vector<std::u16string> stored = StoredSettings(id);
  EXPECT_NE(std::find(stored.begin(), stored.end(), u"fontSize|56"), stored.end());
  EXPECT_NE(std::find(stored.begin(), stored.end(), u"show_second|10"), stored.end());
}

TEST_F(SettingsTest, EveryFieldLandsInItsSetting) {
  const int32_t id = NewSource();
  // Every field distinct, so a shifted or swapped field shows; extremes and
  // odd texts pass unchanged.
  const std::u16string odd(u"\xD800|x", 3);
  Command(u"Set:" + IdText(id) + u"{|}" + odd +
          u"{|}-2147483648{|}2{|}3{|}4{|}5{|}6{|}7{|}8{|}9{|}10{|}11{|}12{|}13{|}14{|}room{|}"
          u"thanks{|}nothanks{|}15{|}16{|}17{|}18{|}19{|}folder{|}20{|}2147483647");
  const std::vector<std::u16string> expected = {
      u"font|" + odd,        u"color|-2147483648",    u"fontSize|2",
      u"textOpacity|3",      u"backgroundColor|4",    u"backgroundOpacity|5",
      u"RandomColor|6",      u"RandomModeType|7",     u"bold|8",
      u"italic|9",           u"underline|10",         u"outline|11",
      u"outlineOpacity|12",  u"outlineColor|13",      u"outlineSize|14",
      u"room_name|room",     u"thanks_string|thanks", u"no_thanks_string|nothanks",
      u"show_second|15",     u"show_size|16",         u"is_no_thanks|17",
      u"is_use_toolbox|18",  u"is_save_record|19",    u"save_folder|folder",
      u"keep_danmu|20",      u"is_backup_server|2147483647"};
  EXPECT_EQ(StoredSettings(id), expected);
  // Colours go as code 103, texts as 102, the rest as 101.
  EXPECT_EQ(Texts(103, id), (std::vector<std::u16string>{u"color|-2147483648",
                                                         u"backgroundColor|4",
                                                         u"outlineColor|13"}));
  EXPECT_EQ(Texts(102, id).size(), 5u);
}

TEST_F(SettingsTest, SettingsAreKeptPerSource) {
  const int32_t a = NewSource();
  const int32_t b = NewSource();
  Command(SetCommand(a, {{"room_name", u"first"}}));
  Command(SetCommand(b, {{"room_name", u"second"}}));
  std::vector<std::u16string> storedA = StoredSettings(a);
  EXPECT_NE(std::find(storedA.begin(), storedA.end(), u"room_name|first"), storedA.end());
  std::vector<std::u16string> storedB = StoredSettings(b);
  EXPECT_NE(std::find(storedB.begin(), storedB.end(), u"room_name|second"), storedB.end());
  // A source never told its settings has the plug-in's defaults; an empty
  // text is not written back.
  std::vector<std::u16string> fresh = StoredSettings(NewSource());
  EXPECT_EQ(fresh.size(), 24u);
  EXPECT_NE(std::find(fresh.begin(), fresh.end(), u"no_thanks_string|缘分弹幕随机上电视啦"),
            fresh.end());
}

}  // namespace
}  // namespace engine_test

#include <stdint.h>

#include "source_fixture.h"

#include "config/settings_command.h"

namespace source_test {
namespace {

struct Setting {
  CTSTR key;
  bool isText;
  int number;
  CTSTR text;
};
Setting Int(CTSTR key, int value) { return {key, false, value, nullptr}; }
Setting Txt(CTSTR key, CTSTR value) { return {key, true, 0, value}; }

void Store(XElement* element, const std::vector<Setting>& settings) {
  for (const Setting& s : settings) {
    if (s.isText)
      element->SetString(s.key, s.text);
    else
      element->SetInt(s.key, s.number);
  }
}

int UsingAsciiNow() {
  PluginGuard guard(PluginLock());
  return moduleState.usingAscii;
}

class SettingsPayloadTest : public PluginTest {};

TEST_F(SettingsPayloadTest, PayloadHoldsEveryFieldInOrder) {
  struct Case {
    const char* name;
    std::vector<Setting> settings;
    std::u16string id;
    std::u16string expected;
  };
  const Case cases[] = {
      {"defaults", {}, u"42",
       u"Set:42{|}宋体{|}-28672{|}56{|}100{|}-16777216{|}0{|}0{|}0{|}0{|}0{|}0{|}0{|}100{|}"
       u"-8355712{|}2{|}{|}$user$:$content${|}缘分弹幕随机上电视啦{|}10{|}3{|}1{|}0{|}0{|}{|}0{|}0"},
      {"every key stored",
       {Txt(TEXT("font"), TEXT("Arial")), Int(TEXT("color"), -16711936),
        Int(TEXT("fontSize"), 30), Int(TEXT("textOpacity"), 80),
        Int(TEXT("backgroundColor"), -1), Int(TEXT("backgroundOpacity"), 50),
        Int(TEXT("RandomColor"), 1), Int(TEXT("RandomModeType"), 3), Int(TEXT("bold"), 1),
        Int(TEXT("italic"), 2), Int(TEXT("underline"), 1), Int(TEXT("outline"), 2),
        Int(TEXT("outlineOpacity"), 0), Int(TEXT("outlineColor"), -65536),
        Int(TEXT("outlineSize"), 7), Txt(TEXT("room_name"), TEXT("12345")),
        Txt(TEXT("thanks_string"), TEXT("谢谢$user$")), Txt(TEXT("no_thanks_string"), TEXT("")),
        Int(TEXT("show_second"), -10), Int(TEXT("show_size"), 0), Int(TEXT("is_no_thanks"), 0),
        Int(TEXT("is_use_toolbox"), 1), Int(TEXT("is_save_record"), 1),
        Txt(TEXT("save_folder"), TEXT("C:\\records")), Int(TEXT("keep_danmu"), 2147483647),
        Int(TEXT("is_backup_server"), 1)},
       u"-2147483648",
       u"Set:-2147483648{|}Arial{|}-16711936{|}30{|}80{|}-1{|}50{|}1{|}3{|}1{|}2{|}1{|}2{|}0{|}"
       u"-65536{|}7{|}12345{|}谢谢$user${|}{|}-10{|}0{|}0{|}1{|}1{|}C:\\records{|}2147483647{|}1"},
      // Texts go in unescaped: the separator inside one is passed on as it is.
      {"separator inside texts",
       {Txt(TEXT("font"), TEXT("a{|}b")), Txt(TEXT("room_name"), TEXT("{|}")),
        Txt(TEXT("thanks_string"), TEXT(""))},
       u"7",
       u"Set:7{|}a{|}b{|}-28672{|}56{|}100{|}-16777216{|}0{|}0{|}0{|}0{|}0{|}0{|}0{|}100{|}"
       u"-8355712{|}2{|}{|}{|}{|}缘分弹幕随机上电视啦{|}10{|}3{|}1{|}0{|}0{|}{|}0{|}0"},
      // Keys the payload does not carry change nothing.
      {"unrelated keys",
       {Int(TEXT("usingASCII"), 1), Int(TEXT("RandomForeColor"), -5),
        Txt(TEXT("innerId"), TEXT("99")), Int(TEXT("baseSizeCX"), 300)},
       u"42",
       u"Set:42{|}宋体{|}-28672{|}56{|}100{|}-16777216{|}0{|}0{|}0{|}0{|}0{|}0{|}0{|}100{|}"
       u"-8355712{|}2{|}{|}$user$:$content${|}缘分弹幕随机上电视啦{|}10{|}3{|}1{|}0{|}0{|}{|}0{|}0"},
  };
  for (const Case& c : cases) {
    XElement* element = NewElement();
    Store(element, c.settings);
    PluginGuard guard(PluginLock());
    EXPECT_EQ(Text(BuildSettingsPayload(element, String(c.id.c_str()))), c.expected) << c.name;
  }
}

TEST_F(SettingsPayloadTest, CommandsFollowUsingAscii) {
  struct Case {
    std::vector<Setting> settings;
    bool asciiFirst;
    int usingAsciiAfter;
  };
  const Case cases[] = {
      {{}, false, 0},
      {{Int(TEXT("usingASCII"), 1)}, true, 1},
      {{Int(TEXT("usingASCII"), 2)}, false, 2},
      {{Int(TEXT("usingASCII"), -1)}, false, -1},
  };
  Load();
  for (const Case& c : cases) {
    XElement* element = NewElement();
    Store(element, c.settings);
    engine_probe::Clear();
    {
      PluginGuard guard(PluginLock());
      moduleState.usingAscii = 7;
    }
    SendSettingsCommand(element, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2A)));
    Commands expected;
    if (c.asciiFirst) expected.push_back(u"ASCII");
    expected.push_back(u"Set:42" + DefaultPayloadTail());
    EXPECT_EQ(Sent(), expected) << c.usingAsciiAfter;
    EXPECT_EQ(UsingAsciiNow(), c.usingAsciiAfter);
  }
}

TEST_F(SettingsPayloadTest, IdIsTheLow32BitsOfTheHandleAsSigned) {
  Load();
  struct Case {
    uintptr_t handle;
    std::u16string id;
  };
  const Case cases[] = {
      {0x2A, u"42"},
      {(uintptr_t{0x7} << 32) | 0x2A, u"42"},
      {0xFFFFFFFEu, u"-2"},
      {0x80000000u, u"-2147483648"},
      {0, u"0"},
  };
  for (const Case& c : cases) {
    engine_probe::Clear();
    SendSettingsCommand(NewElement(), reinterpret_cast<HWND>(c.handle));
    EXPECT_EQ(Sent(), (Commands{u"Set:" + c.id + DefaultPayloadTail()})) << c.handle;
  }
}

TEST_F(SettingsPayloadTest, WithoutRuntimeOnlyTheEncodingIsTaken) {
  XElement* element = NewElement();
  element->SetInt(TEXT("usingASCII"), 1);
  SendSettingsCommand(element, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2A)));
  EXPECT_EQ(UsingAsciiNow(), 1);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SettingsPayloadTest, NullElementDoesNothing) {
  Load();
  {
    PluginGuard guard(PluginLock());
    moduleState.usingAscii = 5;
  }
  SendSettingsCommand(nullptr, reinterpret_cast<HWND>(static_cast<uintptr_t>(0x2A)));
  EXPECT_EQ(UsingAsciiNow(), 5);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace source_test

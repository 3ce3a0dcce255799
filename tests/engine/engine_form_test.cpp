#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_harness.h"

namespace engine_test {
namespace {

// ShowForm in the tests has no terminal (ctest gives no tty on stdin), so
// only a form file or nothing.
class FormTest : public EngineTest {
 protected:
  int32_t ShowFormWith(const std::string& content) {
    const std::string path = dir_ + "/form.json";
    std::ofstream(path, std::ios::trunc) << content;
    setenv("QUENDO_FORM", path.c_str(), 1);
    return Command(u"ShowForm:" + IdText(id_));
  }
  void SetUp() override {
    EngineTest::SetUp();
    id_ = NewSource();
    Command(SetCommand(id_, {{"room_name", u"before"}}));
    ClearMessages();
  }
  int32_t id_ = 0;
};

TEST_F(FormTest, AppliedFormWritesEverySettingBack) {
  EXPECT_EQ(ShowFormWith(R"({"room_name": "demo", "color": "#00FF00", "fontSize": "40",
                            "save_folder": ""})"),
            0);
  std::vector<std::u16string> ints = Texts(101, id_), texts = Texts(102, id_),
                              colours = Texts(103, id_);
  auto has = [](const std::vector<std::u16string>& list, const std::u16string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  };
  EXPECT_TRUE(has(texts, u"room_name|demo"));
  EXPECT_TRUE(has(texts, u"font|宋体"));
  EXPECT_TRUE(has(texts, u"thanks_string|$user$:$content$"));
  EXPECT_TRUE(has(colours, u"color|-16711936"));
  EXPECT_TRUE(has(colours, u"backgroundColor|-16777216"));
  EXPECT_TRUE(has(colours, u"outlineColor|-8355712"));
  EXPECT_TRUE(has(ints, u"fontSize|40"));
  EXPECT_TRUE(has(ints, u"show_second|10"));
  EXPECT_EQ(ints.size() + texts.size() + colours.size(), 25u) << "26 settings, the empty one not";
  for (const std::u16string& text : texts) EXPECT_NE(text.find(u'|'), text.size() - 1);

  // The next pick uses the applied room.
  WriteRoom("demo", {"x\tfrom the form's room"});
  Command(SetCommand(id_, {{"room_name", u"demo"}, {"show_second", u"1"}}));
  Command(u"start:" + IdText(id_));
  PumpUntil([&] { return !MessagesWith(1, id_).empty(); }, "a pick");
}

TEST_F(FormTest, EncodingChoiceSendsItsSwitchFirst) {
  EXPECT_EQ(ShowFormWith(R"({"usingASCII": "1", "font": "黑体"})"), 0);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages()[0].message, static_cast<UINT>(WM_USER + 5));
  bool found = false;
  for (const Received& r : MessagesWith(102, id_)) found = found || r.Text(true) == u"font|黑体";
  EXPECT_TRUE(found) << "settings then go in the ANSI code page";

  ClearMessages();
  EXPECT_EQ(ShowFormWith(R"({"usingASCII": "0"})"), 0);
  EXPECT_EQ(Messages()[0].message, static_cast<UINT>(WM_USER + 6));
  EXPECT_FALSE(MessagesWith(102, id_).empty());
  EXPECT_EQ(MessagesWith(102, id_)[0].Text().substr(0, 5), u"font|");
}

TEST_F(FormTest, AnswersChangeOnlyTheirSettings) {
  EXPECT_EQ(ShowFormWith(R"({
      "room_name": "demo", "show_second": "2", "fontSize": 40, "color": "#FF0000",
      "outlineColor": "4294901760", "thanks_string": "感谢 $user$：$content$",
      "cancel": false, "no_such_setting": "x"})"),
            0);
  auto has = [&](ULONG_PTR code, const std::u16string& item) {
    std::vector<std::u16string> list = Texts(code, id_);
    return std::find(list.begin(), list.end(), item) != list.end();
  };
  EXPECT_TRUE(has(102, u"room_name|demo"));
  EXPECT_TRUE(has(101, u"show_second|2"));
  EXPECT_TRUE(has(101, u"fontSize|40"));
  EXPECT_TRUE(has(103, u"color|-65536"));
  EXPECT_TRUE(has(103, u"outlineColor|-65536"));
  EXPECT_TRUE(has(102, u"thanks_string|感谢 $user$：$content$"));
  EXPECT_TRUE(has(101, u"show_size|3")) << "untouched";
  EXPECT_TRUE(has(102, u"font|宋体")) << "untouched";
  EXPECT_TRUE(LogHas("no setting \"no_such_setting\"; skipped"));
}

TEST_F(FormTest, ColourSpellings) {
  struct Case {
    const char* text;
    const char16_t* stored;  // null: the form fails
  } cases[] = {
      {"#FF9000", u"-28672"},     {"#80ff9000", u"-2130735104"}, {"0xFF00FF", u"16711935"},
      {"0XFF00FF", u"16711935"},  {"-28672", u"-28672"},         {"4294967295", u"-1"},
      {"255", u"255"},            {"#FFF", nullptr},             {"#GG0000", nullptr},
      {"0x", nullptr},            {"0x123456789", nullptr},      {"4294967296", nullptr},
      {"", nullptr},              {"red", nullptr},
  };
  for (const Case& c : cases) {
    ClearMessages();
    const int32_t result = ShowFormWith(std::string(R"({"backgroundColor": ")") + c.text + "\"}");
    if (!c.stored) {
      EXPECT_EQ(result, 2) << c.text;
      continue;
    }
    EXPECT_EQ(result, 0) << c.text;
    std::vector<std::u16string> colours = Texts(103, id_);
    EXPECT_NE(std::find(colours.begin(), colours.end(),
                        u"backgroundColor|" + std::u16string(c.stored)),
              colours.end())
        << c.text;
  }
}

TEST_F(FormTest, CancelledBrokenAndMissingForms) {
  struct Case {
    const char* name;
    std::string content;
    int32_t result;
  } cases[] = {
      {"cancel", R"({"cancel": true})", 1},
      {"cancel beside settings", R"({"room_name": "x", "cancel": true})", 1},
      {"not JSON", "{room_name: demo", 2},
      {"truncated", R"({"room_name": "de)", 2},
      {"not an object", R"(["room_name", "demo"])", 2},
      {"object value", R"({"room_name": {"a": 1}})", 2},
      {"null value", R"({"show_second": null})", 2},
      {"fraction", R"({"show_second": 1.5})", 2},
      {"word for a number", R"({"fontSize": "huge"})", 2},
      {"bad colour", R"({"color": "#12345"})", 2},
      {"separator in a text", R"({"thanks_string": "a{|}b"})", 2},
      {"cancel not a flag", R"({"cancel": "yes"})", 2},
      {"encoding out of range", R"({"usingASCII": "2"})", 2},
      {"a name twice", R"({"fontSize": "1", "fontSize": "2"})", 2},
      {"fontSize above its range", R"({"fontSize": "1001"})", 2},
      {"fontSize beyond 32 bits", R"({"fontSize": 99999999999})", 2},
      {"an opacity below its range", R"({"outlineOpacity": "-1"})", 2},
      {"no pause between picks", R"({"show_second": "0"})", 2},
      {"a pick kept past a day", R"({"keep_danmu": "86401"})", 2},
      {"a room name that names no file", R"({"room_name": "a/b"})", 2},
      {"nested too deep", std::string(300, '[') + std::string(300, ']'), 2},
      {"empty file", "", 2},
  };
  for (const Case& c : cases) {
    ClearMessages();
    EXPECT_EQ(ShowFormWith(c.content), c.result) << c.name;
    EXPECT_TRUE(MessagesWith(101, id_).empty() && MessagesWith(102, id_).empty() &&
                MessagesWith(103, id_).empty())
        << "nothing written for " << c.name;
  }
  setenv("QUENDO_FORM", (dir_ + "/no-such-form.json").c_str(), 1);
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 2);
  EXPECT_TRUE(LogHas("cannot read the form file"));
  setenv("QUENDO_FORM", dir_.c_str(), 1);  // a folder
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 2);
  EXPECT_EQ(Command(u"ShowForm:zz"), 2);
}

// The terminal face: standard input is a pseudo-terminal whose other end
// holds the answers.
class TerminalFaceTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    unsetenv("QUENDO_FORM");
    ASSERT_EQ(0, openpty(&master_, &slave_, nullptr, nullptr, nullptr));
    dup2(slave_, STDIN_FILENO);
  }
  void TearDown() override {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
    close(slave_);
    close(master_);
    FormTest::TearDown();
  }
  void Answer(const std::string& lines) {
    ASSERT_EQ(write(master_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  int master_ = -1, slave_ = -1;
};

TEST_F(TerminalFaceTest, EnterKeepsAnAnswerSetsABadAnswerIsAskedAgain) {
  // font: new; color: kept; fontSize: a bad answer, then 30; the rest and
  // usingASCII kept.
  Answer("Arial\n\nbig\n30\n" + std::string(23, '\n') + "\n");
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 0);
  std::vector<std::u16string> texts = Texts(102, id_), ints = Texts(101, id_);
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"font|Arial"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"room_name|before"), texts.end());
  EXPECT_NE(std::find(ints.begin(), ints.end(), u"fontSize|30"), ints.end());
  for (const Received& r : Messages()) EXPECT_EQ(r.message, static_cast<UINT>(WM_COPYDATA));
}

TEST_F(TerminalFaceTest, QuitCancels) {
  Answer("Arial\n\nq\n");
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 1);
  EXPECT_TRUE(MessagesWith(102, id_).empty());
}

TEST_F(FormTest, RefusedValuesAreLoggedByKey) {
  EXPECT_EQ(ShowFormWith(R"({"room_name": "demo", "outlineSize": "101"})"), 2);
  EXPECT_TRUE(LogHas("outlineSize 101 is outside 0-100"));
  EXPECT_TRUE(MessagesWith(101, id_).empty() && MessagesWith(102, id_).empty());
}

// Settings already outside their ranges that a form leaves alone go back
// clamped, each said once; what the form sets is taken as given.
TEST_F(FormTest, OutOfRangeSettingsGoBackClamped) {
  Command(SetCommand(id_, {{"room_name", u"demo"}, {"fontSize", u"2147483647"},
                           {"outlineSize", u"-5"}, {"show_second", u"0"}}));
  ClearMessages();
  EXPECT_EQ(ShowFormWith(R"({"show_second": "3"})"), 0);
  std::vector<std::u16string> ints = Texts(101, id_);
  EXPECT_NE(std::find(ints.begin(), ints.end(), u"fontSize|1000"), ints.end());
  EXPECT_NE(std::find(ints.begin(), ints.end(), u"outlineSize|0"), ints.end());
  EXPECT_NE(std::find(ints.begin(), ints.end(), u"show_second|3"), ints.end());
  std::vector<std::string> lines = LogLines();
  auto count = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("fontSize 2147483647 is outside 1-1000; written back as 1000"), 1);
  EXPECT_EQ(count("outlineSize -5 is outside 0-100; written back as 0"), 1);
  EXPECT_EQ(count("show_second 0"), 0) << "the form set show_second";

  // A cancelled form writes and says nothing.
  ClearMessages();
  EXPECT_EQ(ShowFormWith(R"({"cancel": true})"), 1);
  EXPECT_TRUE(MessagesWith(101, id_).empty());
  EXPECT_FALSE(LogHas("written back"));
}

// With a desktop and no form file the dialog beside the engine answers; a
// missing one, or one that cannot open its display, fails the form and the
// log says why. The dialog runs in a process of its own: Mono's drawing
// library, whose function names are our graphics layer's, never loads into
// this one.
TEST_F(FormTest, WithADesktopTheDialogAnswers) {
  unsetenv("QUENDO_FORM");
  setenv("DISPLAY", ":no-such-display", 1);
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 2);
  EXPECT_TRUE(LogHas("QuendoForm.exe is missing"));

  namespace fs = std::filesystem;
  fs::copy_file(fs::path(test_support::ManagedEnginePath()).parent_path() / "QuendoForm.exe",
                fs::path(dir_) / "plugins" / "MiravoQuendo" / "QuendoForm.exe");
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 2);
  unsetenv("DISPLAY");
  EXPECT_TRUE(LogHas("the settings dialog failed: the dialog could not run: Could not open display"));
  EXPECT_TRUE(MessagesWith(101, id_).empty());

  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  EXPECT_NE(text.str().find("libmonosgen"), std::string::npos) << "the engine runs in this process";
  EXPECT_EQ(text.str().find("libgdiplus.so.0"), std::string::npos);
}

TEST_F(FormTest, NoFormFileAndNoTerminalCancels) {
  unsetenv("QUENDO_FORM");
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 1);
  EXPECT_TRUE(LogHas("no form file, no desktop and no terminal"));
}

}  // namespace
}  // namespace engine_test

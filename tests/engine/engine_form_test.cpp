#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>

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
    // A developer's terminal must not turn the form into questions here.
    int null = open("/dev/null", O_RDONLY);
    ASSERT_GE(null, 0);
    dup2(null, STDIN_FILENO);
    close(null);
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

TEST_F(FormTest, CancelledBrokenAndMissingForms) {
  struct Case {
    const char* content;
    int32_t result;
  } cases[] = {
      {R"({"cancel": true})", 1},
      {"not json at all", 2},
      {R"({"fontSize": "huge"})", 2},
      {R"([1, 2])", 2},
  };
  for (const Case& c : cases) {
    ClearMessages();
    EXPECT_EQ(ShowFormWith(c.content), c.result) << c.content;
    EXPECT_TRUE(MessagesWith(101, id_).empty() && MessagesWith(102, id_).empty() &&
                MessagesWith(103, id_).empty())
        << "nothing written for " << c.content;
  }
  setenv("QUENDO_FORM", (dir_ + "/no-such-form.json").c_str(), 1);
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 2);
  EXPECT_TRUE(LogHas("cannot read the form file"));
  EXPECT_EQ(Command(u"ShowForm:zz"), 2);
}

TEST_F(FormTest, NoFormFileAndNoTerminalCancels) {
  unsetenv("QUENDO_FORM");
  EXPECT_EQ(Command(u"ShowForm:" + IdText(id_)), 1);
  EXPECT_TRUE(LogHas("no form file and no terminal"));
}

}  // namespace
}  // namespace engine_test

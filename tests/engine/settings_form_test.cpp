#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings_form.h"
#include "utf_text.h"

namespace {

using quendo::ApplyFormFile;
using quendo::EngineSettings;
using quendo::FormResult;
using Outcome = FormResult::Outcome;

class FormFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendo-form-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& content) {
    std::string path = dir_ + "/form" + std::to_string(++count_) + ".json";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string dir_;
  int count_ = 0;
};

TEST_F(FormFileTest, AppliedAnswersChangeOnlyTheirSettings) {
  EngineSettings current;
  current.roomName = u"old";
  std::string notes;
  FormResult result = ApplyFormFile(Write(R"({
      "room_name": "demo", "show_second": "2", "fontSize": 40, "color": "#FF0000",
      "outlineColor": "4294901760", "thanks_string": "感谢 $user$：$content$",
      "usingASCII": "1", "cancel": false, "no_such_setting": "x"})"),
                                    current, &notes);
  ASSERT_EQ(result.outcome, Outcome::Applied) << result.problem;
  EXPECT_EQ(result.settings.roomName, u"demo");
  EXPECT_EQ(result.settings.showSecond, 2);
  EXPECT_EQ(result.settings.fontSize, 40);
  EXPECT_EQ(result.settings.color, static_cast<int32_t>(0xFFFF0000u));
  EXPECT_EQ(result.settings.outlineColor, -65536);
  EXPECT_EQ(result.settings.thanksString, u"感谢 $user$：$content$");
  EXPECT_EQ(result.usingAscii, 1);
  EXPECT_EQ(result.settings.showSize, current.showSize);  // untouched
  EXPECT_EQ(result.settings.font, current.font);
  EXPECT_NE(notes.find("no_such_setting"), std::string::npos);
}

TEST_F(FormFileTest, CancelAndBrokenAnswers) {
  EngineSettings current;
  struct Case {
    const char* name;
    std::string content;  // empty: the file does not exist
    Outcome outcome;
  } cases[] = {
      {"cancel", R"({"cancel": true})", Outcome::Cancelled},
      {"cancel beside settings", R"({"room_name": "x", "cancel": true})", Outcome::Cancelled},
      {"missing file", "", Outcome::Failed},
      {"not JSON", "{room_name: demo", Outcome::Failed},
      {"truncated", R"({"room_name": "de)", Outcome::Failed},
      {"not an object", R"(["room_name", "demo"])", Outcome::Failed},
      {"object value", R"({"room_name": {"a": 1}})", Outcome::Failed},
      {"null value", R"({"show_second": null})", Outcome::Failed},
      {"fraction", R"({"show_second": 1.5})", Outcome::Failed},
      {"word for a number", R"({"fontSize": "big"})", Outcome::Failed},
      {"bad colour", R"({"color": "#12345"})", Outcome::Failed},
      {"separator in a text", R"({"thanks_string": "a{|}b"})", Outcome::Failed},
      {"cancel not a flag", R"({"cancel": "yes"})", Outcome::Failed},
      {"encoding out of range", R"({"usingASCII": "2"})", Outcome::Failed},
  };
  for (const Case& c : cases) {
    std::string path = c.content.empty() ? dir_ + "/absent.json" : Write(c.content);
    FormResult result = ApplyFormFile(path, current, nullptr);
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    if (c.outcome == Outcome::Failed) {
      EXPECT_FALSE(result.problem.empty()) << c.name;
    }
  }
  // A folder is no readable form file either.
  EXPECT_EQ(ApplyFormFile(dir_, current, nullptr).outcome, Outcome::Failed);
}

TEST(FormTerminal, EnterKeepsAnswerSetsBadAnswerAsksAgain) {
  EngineSettings current;
  // font: new; color: kept; fontSize: a bad answer, then 30; the rest kept;
  // usingASCII: kept.
  std::istringstream in("Arial\n\nbig\n30\n" + std::string(23, '\n') + "\n");
  std::ostringstream out;
  FormResult result = quendo::AskInTerminal(in, out, current, 0);
  ASSERT_EQ(result.outcome, Outcome::Applied) << out.str();
  EXPECT_EQ(result.settings.font, u"Arial");
  EXPECT_EQ(result.settings.color, current.color);
  EXPECT_EQ(result.settings.fontSize, 30);
  EXPECT_FALSE(result.usingAscii);
  EXPECT_NE(out.str().find("fontSize [56]"), std::string::npos);
  EXPECT_NE(out.str().find("color [#FFFF9000]"), std::string::npos);
  EXPECT_NE(out.str().find("takes a whole number"), std::string::npos);
}

TEST(FormTerminal, QuitOrEndOfInputCancels) {
  for (const char* input : {"q\n", "Arial\n\nq\n", "Arial\n"}) {
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(quendo::AskInTerminal(in, out, EngineSettings(), 0).outcome, Outcome::Cancelled)
        << input;
  }
}

TEST(ColorText, AcceptedSpellings) {
  struct Case {
    const char16_t* text;
    std::optional<int32_t> value;
  } cases[] = {
      {u"#FF9000", static_cast<int32_t>(0xFFFF9000u)},
      {u"#80ff9000", static_cast<int32_t>(0x80FF9000u)},
      {u"0xFF00FF", 0x00FF00FF},
      {u"-28672", -28672},
      {u"4294967295", -1},
      {u"255", 255},
      {u"#FFF", std::nullopt},
      {u"#GG0000", std::nullopt},
      {u"0x", std::nullopt},
      {u"0x123456789", std::nullopt},
      {u"4294967296", std::nullopt},
      {u"", std::nullopt},
      {u"red", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(quendo::ParseColor(c.text), c.value);
}

}  // namespace

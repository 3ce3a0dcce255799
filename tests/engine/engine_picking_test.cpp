#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <code_point_decoding.h>

#include "engine_harness.h"

namespace engine_test {
namespace {

// With show_size 1 only the newest line can be picked, so once "b" is appended a later pick has to
// show it. No thanks_string is set, so the text takes the default form of user, colon, comment.
TEST_F(EngineTest, ARoomThatGrowsDuringARun) {
  WriteRoom("grow", {"a\tfirst"});
  const int32_t id = NewSource();
  Command(SetCommand(id, {{"room_name", u"grow"}, {"show_second", u"1"}, {"show_size", u"1"}}));
  Command(u"start:" + IdText(id));
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "the first pick");
  EXPECT_EQ(Texts(1, id)[0], u"a:first");

  AppendRoom("grow", "b\tsecond, appended");
  PumpUntil([&] { return LastShown(id) == u"b:second, appended"; }, "the appended line");

  Command(u"stop:" + IdText(id));
  // The count is taken before pumping again, so a message still queued or sent late would raise it
  // and fail the comparison.
  const size_t count = Messages().size();
  Pump();
  EXPECT_EQ(Messages().size(), count) << "nothing after stop: returned";
}

TEST_F(EngineTest, NewSettingsReachARunningSourceAtOnce) {
  WriteRoom("slow", {"a\tslow room"});
  WriteRoom("fast", {"b\tfast room"});
  const int32_t id = NewSource();
  Command(SetCommand(id, {{"room_name", u"slow"}, {"show_second", u"600"}}));
  Command(u"start:" + IdText(id));
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "the first pick");
  // Without the new interval the next pick would be ten minutes away.
  Command(SetCommand(id, {{"room_name", u"fast"}, {"show_second", u"1"}}));
  PumpUntil([&] { return LastShown(id) == u"b:fast room"; }, "a pick from the new room");
  Command(u"stop:" + IdText(id));
}

// The first settings keep the pick for 300 seconds and space picks 600 seconds apart, so neither
// wait can end within the test. Only the second settings can bring the pick from "quick".
TEST_F(EngineTest, NewSettingsReachASourceWhosePickIsStillShown) {
  WriteRoom("kept", {"a\tkept room"});
  WriteRoom("quick", {"b\tquick room"});
  const int32_t id = NewSource();
  Command(SetCommand(id, {{"room_name", u"kept"}, {"show_second", u"600"}, {"keep_danmu", u"300"}}));
  Command(u"start:" + IdText(id));
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "the first pick");
  // While the pick waits for its clearing; the new interval is due long before that.
  Command(SetCommand(id, {{"room_name", u"quick"}, {"show_second", u"1"}}));
  PumpUntil([&] { return LastShown(id) == u"b:quick room"; }, "a pick from the new room");
  Command(u"stop:" + IdText(id));
}

TEST_F(EngineTest, ThanksStringReplacesBothPlaceholdersInOnePass) {
  // The user name is itself a placeholder and so is part of the comment, which exposes a second
  // pass. For "$user$:$content$", replacing the user and then the content over the result would
  // give "$user$ said:$user$ said" instead of the expected "$content$:$user$ said".
  WriteRoom("t", {"$content$\t$user$ said"});
  struct Case {
    std::u16string thanks, shown;
  } cases[] = {
      {u"$user$:$content$", u"$content$:$user$ said"},
      {u"谢谢$user$！", u"谢谢$content$！"},
      {u"$content$$content$", u"$user$ said$user$ said"},
      {u"no placeholder", u"no placeholder"},
      {u"$use$r$", u"$use$r$"},
  };
  std::vector<int32_t> ids;
  // All sources are started before any result is awaited, and ids[i] belongs to cases[i].
  for (const Case& c : cases)
    ids.push_back(StartSource({{"room_name", u"t"}, {"thanks_string", c.thanks}}));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ShownText(ids[i], 0), cases[i].shown);
}

TEST_F(EngineTest, ShownTextIsCutToWhatAnImage8192WideHolds) {
  // One em a character: 8192 / 56 = 146 fit, 8192 / 1000 = 8; an outline
  // takes its size off the width (8190 / 1024 = 7).
  const std::u16string a146(146, u'a');
  struct Case {
    const char16_t* fontSize;
    const char16_t* outline;
    std::u16string comment, shown;
  } cases[] = {
      {u"56", u"0", a146, a146},
      {u"56", u"0", a146 + u"b", std::u16string(145, u'a') + u"…"},
      {u"1000", u"0", u"弹幕弹幕弹幕弹幕", u"弹幕弹幕弹幕弹幕"},
      {u"1000", u"0", u"弹幕弹幕弹幕弹幕好", u"弹幕弹幕弹幕弹…"},
      {u"-1000", u"0", u"弹幕弹幕弹幕弹幕好", u"弹幕弹幕弹幕弹…"},
      {u"1000", u"0", u"ab😀cd😀ef", u"ab😀cd😀ef"},  // 8 characters in 10 units
      {u"1000", u"0", u"abcdef😀xyz", u"abcdef😀…"},  // the pair is kept whole
      {u"1000", u"0", u"abcdefg😀xyz", u"abcdefg…"},
      {u"1024", u"0", u"abcdefgh", u"abcdefgh"},
      {u"1024", u"1", u"abcdefgh", u"abcdef…"},
      {u"100000", u"0", u"ab", u"…"},
  };
  std::vector<int32_t> ids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string room = "cut" + std::to_string(i);
    WriteRoom(room, {"u\t" + code_point_decoding::Utf16ToUtf8(cases[i].comment)});
    ids.push_back(StartSource({{"room_name", std::u16string(room.begin(), room.end())},
                               {"thanks_string", u"$content$"},
                               {"fontSize", cases[i].fontSize},
                               {"outline", cases[i].outline},
                               {"outlineSize", u"2"}}));
  }
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ShownText(ids[i], 0), cases[i].shown) << "case " << i;
}

TEST_F(EngineTest, RandomColourPrecedesEveryPick) {
  WriteRoom("c", {"u\tone", "u\ttwo", "u\tthree"});
  const int32_t id = NewSource();
  Command(SetCommand(id, {{"room_name", u"c"}, {"show_second", u"0"}, {"RandomColor", u"1"},
                          {"show_size", u"0"}}));
  Command(u"start:" + IdText(id));
  PumpUntil([&] { return MessagesWith(1, id).size() >= 2; }, "two picks");
  Command(u"stop:" + IdText(id));

  // Codes are kept in order of arrival, without code 200, so that colour and pick should alternate
  // as 203, 1, 203, 1. Two picks with their colours make the four codes required below.
  std::vector<ULONG_PTR> codes;
  for (const Received& r : Messages())
    if (r.message == WM_COPYDATA && r.code != 200) codes.push_back(r.code);
  ASSERT_GE(codes.size(), 4u);
  // Stepping in pairs with i + 1 as the bound leaves out a colour whose pick had not arrived by
  // the end.
  for (size_t i = 0; i + 1 < codes.size(); i += 2) {
    EXPECT_EQ(codes[i], 203u);
    EXPECT_EQ(codes[i + 1], 1u);
  }
  for (const std::u16string& text : Texts(203, id)) {
    // This has to end the test, since std::stol throws on an empty string.
    ASSERT_FALSE(text.empty());
    long value = std::stol(std::string(text.begin(), text.end()));
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 0xFFFFFF);
  }
}

// Of five comments only "4" and "5" are within show_size 2, so without repeats the picks must
// alternate between them.
TEST_F(EngineTest, PicksComeFromTheNewestShowSizeWithoutRepeats) {
  WriteRoom("n", {"u\t1", "u\t2", "u\t3", "u\t4", "u\t5"});
  const int32_t id = NewSource();
  Command(SetCommand(id, {{"room_name", u"n"}, {"show_second", u"1"}, {"show_size", u"2"},
                          {"RandomModeType", u"1"}, {"thanks_string", u"$content$"}}));
  Command(u"start:" + IdText(id));
  PumpUntil([&] { return MessagesWith(1, id).size() >= 3; }, "three picks");
  Command(u"stop:" + IdText(id));
  std::vector<std::u16string> texts = Texts(1, id);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(texts[i] == u"4" || texts[i] == u"5") << i;
    if (i > 0) {
      EXPECT_NE(texts[i], texts[i - 1]) << "the same comment twice in a row";
    }
  }
}

// keep_danmu of 1 second is shorter than the 3 seconds between picks, so the second message is the
// clearing, a single space, and not another pick.
TEST_F(EngineTest, EmptyRoomShowsTheNoThanksTextAndKeepDanmuClears) {
  WriteRoom("empty", {});
  const int32_t id = NewSource();
  Command(SetCommand(id, {{"room_name", u"empty"}, {"show_second", u"3"},
                          {"keep_danmu", u"1"}}));
  Command(u"start:" + IdText(id));
  PumpUntil([&] { return MessagesWith(1, id).size() >= 2; }, "the text and its clearing");
  Command(u"stop:" + IdText(id));
  EXPECT_EQ(Texts(1, id)[0], u"缘分弹幕随机上电视啦");
  EXPECT_EQ(Texts(1, id)[1], u" ");
}

TEST_F(EngineTest, SaveRecordWritesOnlyInsideTheFolder) {
  WriteRoom("rec", {"录制\t记录这条"});
  const std::string folder = dir_ + "/records";
  std::filesystem::create_directory(folder);
  const int32_t id = NewSource();
  Command(SetCommand(id, {{"room_name", u"rec"}, {"show_second", u"1"},
                          {"is_save_record", u"1"},
                          {"save_folder", std::u16string(folder.begin(), folder.end())}}));
  Command(u"start:" + IdText(id));
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "a pick");
  Command(u"stop:" + IdText(id));
  std::ifstream file(folder + "/quendo-record.txt");
  std::stringstream content;
  content << file.rdbuf();
  // The search begins at the tab before the user name, so whatever precedes it on the line is left
  // unchecked.
  EXPECT_NE(content.str().find("\t录制\t记录这条\n"), std::string::npos) << content.str();
  // Exactly one entry may exist in the folder, so a stray extra file fails the test too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            1);

  // A folder that does not exist must be reported in the log and not created. Looking for "no",
  // the first part of the path, catches even a partly created one under dir_.
  const int32_t other = NewSource();
  Command(SetCommand(other, {{"room_name", u"rec"}, {"show_second", u"1"},
                             {"is_save_record", u"1"}, {"save_folder", u"no/such/folder"}}));
  Command(u"start:" + IdText(other));
  PumpUntil([&] { return LogHas("is not a folder; picks are not recorded"); }, "record log");
  Command(u"stop:" + IdText(other));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/no"));
}

}  // namespace
}  // namespace engine_test

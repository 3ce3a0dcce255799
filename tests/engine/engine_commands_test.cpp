#include <gtest/gtest.h>

#include <stdlib.h>

#include <thread>

#include "engine_harness.h"

namespace engine_test {
namespace {

// Commands the engine answers with a log line and no other effect; the
// line reaches the host once a window can take it.
TEST_F(EngineTest, CommandsThatOnlyLog) {
  struct Case {
    std::u16string command;
    const char* logged;
  } cases[] = {
      {u"setPlatform:2", "platform code \"2\" is unknown"},
      {u"setPlatform:", "platform code \"\" is unknown"},
      {u"init:abc", "\"abc\" is not a source id"},
      {u"start:", "\"\" is not a source id"},
      {u"stop:12x", "\"12x\" is not a source id"},
      {u"Set:1{|}2", "2 fields, expected 27"},
      {u"frobnicate", "unknown command \"frobnicate\""},
      {u"quit:now", "unknown command"},
  };
  const int32_t id = NewSource();
  Command(SetCommand(id));
  for (const Case& c : cases) {
    ClearMessages();
    EXPECT_EQ(Command(c.command), 0);
    EXPECT_TRUE(LogHas(c.logged)) << "no log line with: " << c.logged;
    EXPECT_TRUE(MessagesWith(1, id).empty());
  }
}

TEST_F(EngineTest, LinesWaitUntilAWindowHasItsEntry) {
  // Before any "init:" has returned there is no window to log to.
  Command(u"setPlatform:7");
  EXPECT_TRUE(Messages().empty());
  const int32_t id = NewSource();
  EXPECT_TRUE(Messages().empty()) << "the new window has no entry during its init:";
  Command(SetCommand(id));
  ASSERT_EQ(LogLines().size(), 1u);
  EXPECT_NE(LogLines()[0].find("platform code \"7\""), std::string::npos);
}

// With "usingASCII" 1 the plug-in sets its flag, then sends "ASCII": lines
// that waited for a window go out at that command, in the ANSI code page.
TEST_F(EngineTest, LinesQueuedBeforeAsciiArriveInTheAnsiCodePage) {
  Command(u"setPlatform:7");
  const int32_t id = NewSource();
  Command(u"ASCII");
  std::vector<Received> lines = MessagesWith(200, id);
  ASSERT_EQ(lines.size(), 1u);
  const std::string expected =
      "Quendo setPlatform: platform code \"7\" is unknown; ignored (1 is the room-file platform)";
  EXPECT_EQ(lines[0].bytes, expected + std::string(1, '\0'));
  // Later lines too, until a "Set:" without "ASCII" before it.
  Command(u"stop:x");
  ASSERT_EQ(MessagesWith(200, id).size(), 2u);
  EXPECT_EQ(MessagesWith(200, id)[1].Text(/*ansi=*/true),
            u"Quendo stop: \"x\" is not a source id; ignored");
}

TEST_F(EngineTest, RejectedSettingsKeepThePreviousOnes) {
  WriteRoom("kept", {"u\tfrom the kept room"});
  WriteRoom("other", {"u\tfrom the other room"});
  const int32_t id = NewSource();
  Command(SetCommand(id, {{"room_name", u"kept"}, {"show_second", u"1"}}));
  // A thanks text holding the separator shifts every later field.
  Command(SetCommand(id, {{"room_name", u"other"}, {"thanks_string", u"a{|}b"}}));
  EXPECT_TRUE(LogHas("28 fields, expected 27"));
  EXPECT_TRUE(LogHas("keeps its previous settings"));
  Command(SetCommand(id, {{"room_name", u"other"}, {"fontSize", u"big"}}));
  EXPECT_TRUE(LogHas("(fontSize) \"big\" is not a number"));

  Command(u"start:" + IdText(id));
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "a pick");
  EXPECT_EQ(Texts(1, id)[0], u"u:from the kept room");
}

TEST_F(EngineTest, TraceShowsCommandsAndMessagesInOrder) {
  setenv("QUENDO_TRACE", "1", 1);
  WriteRoom("t", {"阿杰\t你好"});
  const int32_t id = NewSource();
  const std::string idText = std::to_string(id);
  const std::u16string idWide(idText.begin(), idText.end());
  const std::u16string set = SetCommand(id, {{"room_name", u"t"}, {"show_second", u"1"}});
  Command(set);
  Command(u"start:" + idWide);
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "a pick");
  Command(u"stop:" + idWide);

  std::vector<std::string> lines = LogLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "command: setPlatform:1");
  EXPECT_EQ(lines[1], "command: init:" + idText);
  EXPECT_EQ(lines[2].substr(0, 13 + idText.size()), "command: Set:" + idText);
  EXPECT_EQ(lines[3], "command: start:" + idText);
  EXPECT_EQ(lines[4], "message 1: 阿杰:你好");
  EXPECT_EQ(lines.back(), "command: stop:" + idText);
  // The trace line of a message comes before the message itself.
  size_t traceAt = 0, textAt = 0;
  for (size_t i = 0; i < Messages().size(); ++i) {
    if (Messages()[i].code == 200 && Messages()[i].Text() == u"message 1: 阿杰:你好") traceAt = i;
    if (Messages()[i].code == 1 && textAt == 0) textAt = i;
  }
  EXPECT_LT(traceAt, textAt);
}

TEST_F(EngineTest, AsciiModeSendsTheAnsiCodePageUntilASetWithoutIt) {
  WriteRoom("zh", {"用户\t中文弹幕"});
  const int32_t id = NewSource();
  const std::string idText = std::to_string(id);
  const std::u16string idWide(idText.begin(), idText.end());
  Command(u"ASCII");
  Command(SetCommand(id, {{"room_name", u"zh"}, {"show_second", u"1"}}));
  Command(u"start:" + idWide);
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "a pick in ASCII mode");
  Command(u"stop:" + idWide);
  Received ansi = MessagesWith(1, id)[0];
  // "用户:中文弹幕" in code page 936: two bytes a character, one for ":",
  // and the terminator.
  EXPECT_EQ(ansi.bytes.size(), 6u * 2 + 1 + 1);
  EXPECT_EQ(ansi.bytes.back(), '\0');
  EXPECT_EQ(ansi.Text(/*ansi=*/true), u"用户:中文弹幕");

  ClearMessages();
  Command(SetCommand(id, {{"room_name", u"zh"}, {"show_second", u"1"}}));
  Command(u"start:" + idWide);
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "a pick in UTF-16");
  Received wide = MessagesWith(1, id)[0];
  EXPECT_EQ(wide.bytes.size(), (7u + 1) * 2) << "UTF-16 with its terminator";
  EXPECT_EQ(wide.Text(), u"用户:中文弹幕");
}

TEST_F(EngineTest, ASetNotRightAfterAsciiTurnsItOff) {
  WriteRoom("zh", {"中文"});
  const int32_t id = NewSource();
  const std::string idText = std::to_string(id);
  Command(u"ASCII");
  Command(u"start:" + std::u16string(idText.begin(), idText.end()));  // between the two
  Command(u"stop:" + std::u16string(idText.begin(), idText.end()));
  ClearMessages();
  Command(SetCommand(id, {{"room_name", u"zh"}, {"show_second", u"1"}}));
  Command(u"start:" + std::u16string(idText.begin(), idText.end()));
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "a pick");
  EXPECT_EQ(MessagesWith(1, id)[0].Text(), u":中文");
}

TEST_F(EngineTest, NegativeIdsReachTheirWindow) {
  WriteRoom("r", {"x\ty"});
  const int32_t id = NewSource(0xFFFFFF10u);
  ASSERT_LT(id, 0);
  const std::string idText = std::to_string(id);
  Command(SetCommand(id, {{"room_name", u"r"}, {"show_second", u"1"}}));
  Command(u"start:" + std::u16string(idText.begin(), idText.end()));
  PumpUntil([&] { return !MessagesWith(1, id).empty(); }, "a pick for a negative id");
  EXPECT_EQ(Texts(1, id)[0], u"x:y");
}

// "quit" while the timer threads are blocked in sends to this thread's
// windows: it must let them through and join every thread.
TEST_F(EngineTest, QuitEndsAllWorkWhileSendsArePending) {
  WriteRoom("q", {"a\tb"});
  std::vector<int32_t> ids;
  for (int i = 0; i < 3; ++i) {
    const int32_t id = NewSource();
    Command(SetCommand(id, {{"room_name", u"q"}, {"show_second", u"1"}, {"RandomColor", u"1"}}));
    const std::string idText = std::to_string(id);
    Command(u"start:" + std::u16string(idText.begin(), idText.end()));
    ids.push_back(id);
  }
  // Not pumping: the sources' first picks wait for this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Posted messages are the host's: the wait neither takes nor runs them.
  ASSERT_TRUE(PostMessageW(WindowOf(ids[0]), WM_USER + 77, 7, 0));
  PostQuitMessage(3);
  EXPECT_EQ(Command(u"quit"), 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 77, WM_USER + 77, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  const size_t count = Messages().size();
  Pump();
  EXPECT_EQ(Messages().size(), count) << "nothing after quit";
  // The engine is usable again after quit.
  const int32_t again = NewSource();
  Command(SetCommand(again, {{"room_name", u"q"}, {"show_second", u"1"}}));
  const std::string idText = std::to_string(again);
  Command(u"start:" + std::u16string(idText.begin(), idText.end()));
  PumpUntil([&] { return !MessagesWith(1, again).empty(); }, "a pick after quit");
}

TEST_F(EngineTest, NoCommandTextIsIgnored) {
  const int32_t id = NewSource();
  Command(SetCommand(id));
  EXPECT_EQ(Command(std::u16string()), 0);  // empty text
  EXPECT_TRUE(LogHas("unknown command \"\""));
}

}  // namespace
}  // namespace engine_test

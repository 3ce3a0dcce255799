// Room files through Command: how a line becomes a comment, which names
// name a file, and how a room is followed (growth, unfinished and overlong
// lines, replacement, links, FIFOs, a file that appears later, a large
// room). A source with "show_size" 1 shows its room's newest comment.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine_harness.h"

namespace engine_test {
namespace {

const std::u16string kNone = u"NONE";

std::map<std::string, std::u16string> Newest(const std::u16string& room) {
  return {{"room_name", room},          {"show_second", u"1"},
          {"show_size", u"1"},          {"thanks_string", u"$user$|$content$"},
          {"no_thanks_string", kNone}};
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class RoomTest : public EngineTest {
 protected:
  void Write(const std::string& room, const std::string& bytes) {
    std::ofstream(roomsDir_ + "/" + room + ".txt", std::ios::binary | std::ios::trunc) << bytes;
  }
  void Append(const std::string& room, const std::string& bytes) {
    std::ofstream(roomsDir_ + "/" + room + ".txt", std::ios::binary | std::ios::app) << bytes;
  }
  // Waits for the next text after the `seen` shown so far.
  std::u16string Next(int32_t id) { return ShownText(id, MessagesWith(1, id).size()); }
};

TEST_F(RoomTest, LinesBecomeComments) {
  struct Case {
    std::string line;
    std::u16string shown;  // "user|content", or kNone for no comment
  } cases[] = {
      {"alice\thello", u"alice|hello"},
      {"no tab at all", u"|no tab at all"},
      {"\tonly content", u"|only content"},
      {"bob\ta\tb\tc", u"bob|a b c"},
      {"crlf\tline\r", u"crlf|line"},
      {"\xEF\xBB\xBF" "bom\tfirst", u"bom|first"},
      {"  spaced \t  text  ", u"spaced|text"},
      {"小林\t主播好！😀", u"小林|主播好！😀"},
      {"bad\t\xFF\xFEok", u"bad|\xFFFD\xFFFDok"},
      {"cut\t\xE4\xB8", u"cut|\xFFFD"},
      {"ctl\ta\x01" "b\x7F", u"ctl|a b"},
      {"", kNone},
      {"\r", kNone},
      {"user\t", kNone},
      {"user\t   ", kNone},
      {"   ", kNone},
      {"\xEF\xBB\xBF", kNone},
      {"x\t\r", kNone},
  };
  std::vector<int32_t> ids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string room = "line" + std::to_string(i);
    Write(room, cases[i].line + "\n");
    ids.push_back(StartSource(Newest(Wide(room))));
  }
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ShownText(ids[i], 0), cases[i].shown) << "line " << i << ": " << cases[i].line;
}

TEST_F(RoomTest, OnlyPlainNamesNameAFile) {
  const std::vector<std::u16string> accepted = {u"Room_2", u"a-b", u"9", u"ABCxyz_-0123",
                                                u"CONSOLE", u"com10", u"LPT0", u"nul_"};
  const std::vector<std::u16string> rejected = {
      u"../x", u"a/b",  u"with space", u"x.txt", u"..",  u"/etc", u"a\\b", u"房间",
      u"tab\t", std::u16string(65, u'a'), u"CON", u"prn", u"Aux", u"NUL",  u"com1",
      u"COM9", u"lpt1", u"Lpt9"};
  // Files a loose name could reach.
  std::ofstream(dir_ + "/plugins/MiravoQuendo/x.txt") << "leak\tfrom outside\n";
  std::filesystem::create_directories(roomsDir_ + "/a");
  std::ofstream(roomsDir_ + "/a/b.txt") << "leak\tfrom a folder\n";
  for (const std::u16string& name : accepted) {
    std::string ascii(name.begin(), name.end());
    Write(ascii, "u\tfrom " + ascii + "\n");
  }
  for (const char* name : {"with space", "x.txt", "CON", "prn", "Aux", "NUL", "com1", "COM9",
                           "lpt1", "Lpt9"})
    Write(name, "leak\tfrom a device name\n");

  std::vector<int32_t> acceptedIds, rejectedIds;
  for (const std::u16string& name : accepted) acceptedIds.push_back(StartSource(Newest(name)));
  for (const std::u16string& name : rejected) rejectedIds.push_back(StartSource(Newest(name)));
  for (size_t i = 0; i < accepted.size(); ++i)
    EXPECT_EQ(ShownText(acceptedIds[i], 0), u"u|from " + accepted[i]);
  for (size_t i = 0; i < rejected.size(); ++i) {
    const int32_t id = rejectedIds[i];
    PumpUntil([&] { return LogHas("no room file is opened for source " + std::to_string(id)); },
              "the room-name log line");
  }
  Pump();
  for (int32_t id : rejectedIds) EXPECT_TRUE(MessagesWith(1, id).empty()) << "a text was shown";
}

TEST_F(RoomTest, GrowthIsTakenLineByFinishedLine) {
  Write("grow", "u1\tone\nu2\ttwo\nu3\tthree");  // the last line unfinished, but already there
  const int32_t id = StartSource(Newest(u"grow"));
  EXPECT_EQ(ShownText(id, 0), u"u3|three");
  Append("grow", "\nu4\tfo");  // a line still being written waits for its end
  EXPECT_EQ(Next(id), u"u3|three");
  Append("grow", "ur\n\n");
  PumpUntil([&] { return LastShown(id) == u"u4|four"; }, "the finished line");
}

TEST_F(RoomTest, ReplacedOrShortenedFileIsReadAgain) {
  Write("swap", "a\tfirst\nb\tsecond\nc\tthird\n");
  const int32_t id = StartSource(Newest(u"swap"));
  EXPECT_EQ(ShownText(id, 0), u"c|third");
  Write("swap", "x\tshort\n");
  PumpUntil([&] { return LastShown(id) == u"x|short"; }, "the shortened file");
  EXPECT_TRUE(LogHas("was replaced or shortened"));

  const std::string other = dir_ + "/other.txt";
  std::ofstream(other) << "p\tone\nq\ttwo\nr\tthree\ns\tfour\n";
  std::filesystem::rename(other, roomsDir_ + "/swap.txt");
  PumpUntil([&] { return LastShown(id) == u"s|four"; }, "the replacing file");
}

TEST_F(RoomTest, LinksFifosAndFoldersAreNotReadAndAMissingRoomIsWaitedFor) {
  const std::string secret = dir_ + "/secret.txt";
  std::ofstream(secret) << "secret\tfrom a link\n";
  std::filesystem::create_symlink(secret, roomsDir_ + "/link.txt");
  ASSERT_EQ(0, mkfifo((roomsDir_ + "/fifo.txt").c_str(), 0600));
  std::filesystem::create_directory(roomsDir_ + "/folder.txt");
  const int32_t link = StartSource(Newest(u"link"));
  const int32_t fifo = StartSource(Newest(u"fifo"));
  const int32_t folder = StartSource(Newest(u"folder"));
  const int32_t late = StartSource(Newest(u"late"));
  // The placeholder shows the source is alive: nothing blocked on the FIFO.
  for (int32_t id : {link, fifo, folder, late}) EXPECT_EQ(ShownText(id, 0), kNone);
  EXPECT_TRUE(LogHas("rooms/link.txt\" (it is a symbolic link)"));
  EXPECT_TRUE(LogHas("rooms/fifo.txt\" (it is not a regular file)"));
  EXPECT_TRUE(LogHas("rooms/folder.txt\" (it is a folder)"));

  Write("late", "l\tappeared\n");
  PumpUntil([&] { return LastShown(late) == u"l|appeared"; }, "the room that appeared");
  for (int32_t id : {link, fifo, folder})
    for (const std::u16string& text : Texts(1, id)) EXPECT_EQ(text, kNone);
  int missingLines = 0;
  for (const std::string& line : LogLines())
    missingLines += line.find("late.txt\" (") != std::string::npos;
  EXPECT_EQ(missingLines, 1) << "a missing room is logged once";
}

TEST_F(RoomTest, OverlongLinesAreDroppedWithTheirContinuation) {
  // Unfinished and too long at the start, then finished by the growth.
  Write("long", "b\tbefore\n" + std::string(16 * 1024 + 10, 'x'));
  std::map<std::string, std::u16string> settings = Newest(u"long");
  settings["show_size"] = u"2";
  settings["RandomModeType"] = u"1";  // alternates between the two newest
  const int32_t id = StartSource(settings);
  EXPECT_EQ(ShownText(id, 0), u"b|before");
  Append("long", std::string(5000, 'y') + "\na\tafter\n" + std::string(16 * 1024 + 1, 'z') +
                     "\n");
  PumpUntil([&] { return LastShown(id) == u"a|after"; }, "the line after");
  const std::u16string next = Next(id);
  EXPECT_EQ(next, u"b|before") << "a dropped line's continuation became a comment";
}

TEST_F(RoomTest, ALargeRoomKeepsItsNewestHundredThousandComments) {
  std::string content;
  for (int i = 1; i <= 150000; ++i) content += "u\t" + std::to_string(i) + "\n";
  Write("large", content);
  const int32_t newest = StartSource(Newest(u"large"));
  EXPECT_EQ(ShownText(newest, 0), u"u|150000");
  // Sources picking from the whole room: every pick among the newest
  // 100,000 (1 to 50,000 are gone).
  std::map<std::string, std::u16string> all = Newest(u"large");
  all["show_size"] = u"0";
  all["thanks_string"] = u"$content$";
  std::vector<int32_t> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(StartSource(all));
  for (int32_t id : ids) {
    const std::u16string text = ShownText(id, 0);
    const int number = std::stoi(std::string(text.begin(), text.end()));
    EXPECT_GT(number, 50000);
    EXPECT_LE(number, 150000);
  }
}

}  // namespace
}  // namespace engine_test

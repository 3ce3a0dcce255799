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

// Newest() sets this as the no_thanks_string, so a source with no comment to show sends "NONE",
// and a test can tell that from a source that sent nothing.
const std::u16string kNone = u"NONE";

std::map<std::string, std::u16string> Newest(const std::u16string& room) {
  return {{"room_name", room},          {"show_second", u"1"},
          {"show_size", u"1"},          {"thanks_string", u"$user$|$content$"},
          {"no_thanks_string", kNone}};
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class RoomTest : public EngineTest {
 protected:
  // Truncates the same file and then writes, so a running source may see it empty for a moment.
  // The file is closed when the statement ends.
  void Write(const std::string& room, const std::string& bytes) {
    std::ofstream(roomsDir_ + "/" + room + ".txt", std::ios::binary | std::ios::trunc) << bytes;
  }
  void Append(const std::string& room, const std::string& bytes) {
    std::ofstream(roomsDir_ + "/" + room + ".txt", std::ios::binary | std::ios::app) << bytes;
  }
  // Waits for the next text after the `seen` shown so far.
  std::u16string Next(int32_t id) { return ShownText(id, MessagesWith(1, id).size()); }
};

// Each case gets a room and a source of its own, and all sources start before the first wait so
// that the waits overlap. The first tab ends the user and later ones turn into spaces, so
// "bob\ta\tb\tc" shows "bob|a b c". An empty user is kept, as in "|only content", while a line
// with empty content gives no comment.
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
      // Malformed in a file that says it is UTF-8 (without its mark the
      // file would be read as GBK).
      {"\xEF\xBB\xBF" "bad\t\xFF\xFEok", u"bad|\xFFFD\xFFFDok"},
      {"\xEF\xBB\xBF" "cut\t\xE4\xB8", u"cut|\xFFFD"},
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
  // The last four only resemble device names: "com10" and "LPT0" fall outside the com1 to COM9 and
  // lpt1 to Lpt9 kind refused below.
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
  // These files exist, so a refused name cannot pass for a missing room. Write adds the extension:
  // the room "x.txt" would be the file "x.txt.txt".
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
  // Newest gives these sources a no_thanks_string, yet a refused name must show nothing, not even
  // that.
  for (int32_t id : rejectedIds) EXPECT_TRUE(MessagesWith(1, id).empty()) << "a text was shown";
}

TEST_F(RoomTest, ALineIsTakenOnceItsLineFeedIsThere) {
  // A logger's half-written line, from the first read on.
  Write("grow", "u1\tone\nu2\ttwo\nu3\tthr");
  const int32_t id = StartSource(Newest(u"grow"));
  EXPECT_EQ(ShownText(id, 0), u"u2|two");
  // Finishes "thr" into "three" and leaves "u4\tfo" open, so u3 is the newest comment although
  // more bytes follow it.
  Append("grow", "ee\nu4\tfo");
  PumpUntil([&] { return LastShown(id) == u"u3|three"; }, "the finished line");
  EXPECT_EQ(Next(id), u"u3|three");
  // The second line feed adds an empty line, which is no comment and must not displace u4.
  Append("grow", "ur\n\n");
  PumpUntil([&] { return LastShown(id) == u"u4|four"; }, "the next finished line");
  // Looks back over everything the source sent, since a part such as "u3|thr" could have been
  // shown briefly between the waits.
  for (const std::u16string& text : Texts(1, id))
    EXPECT_TRUE(text == u"u2|two" || text == u"u3|three" || text == u"u4|four") << "a part shown";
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
  // The rename puts a different, complete file under the room's name in one step. At 27 bytes
  // against 8 it is longer than the file it replaces, so its size alone would look like growth.
  std::filesystem::rename(other, roomsDir_ + "/swap.txt");
  PumpUntil([&] { return LastShown(id) == u"s|four"; }, "the replacing file");
}

// A source whose comment left the room when another source's pick read the
// file anew shows the new file at once, not at its own next pick (an hour
// away here).
TEST_F(RoomTest, ACommentGoneFromTheFileLeavesEverySourcesScreenAtOnce) {
  Write("shared", "a\tone\n");
  const int32_t often = StartSource(Newest(u"shared"));
  std::map<std::string, std::u16string> hourly = Newest(u"shared");
  hourly["show_second"] = u"3600";
  const int32_t rarely = StartSource(hourly);
  for (int32_t id : {often, rarely}) EXPECT_EQ(ShownText(id, 0), u"a|one");
  Write("shared", "b\ttwo\n");
  PumpUntil([&] { return LastShown(rarely) == u"b|two"; }, "the new file on the hourly source");
  EXPECT_EQ(Texts(1, rarely).size(), 2u);
}

TEST_F(RoomTest, LinksFifosAndFoldersAreNotReadAndAMissingRoomIsWaitedFor) {
  const std::string secret = dir_ + "/secret.txt";
  std::ofstream(secret) << "secret\tfrom a link\n";
  std::filesystem::create_symlink(secret, roomsDir_ + "/link.txt");
  // No process writes to this FIFO, so a plain blocking open for reading would not return and
  // would hold up the thread that made it.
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
  // Each matching line adds 1. The room has to be looked for again until it appears, so logging
  // every attempt would raise the count.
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
  // The picks alternate, so "b|before" must follow "a|after". Had the 5,000 y's been taken as a
  // line of their own, the two newest comments would be that line and "a|after", and this text
  // would be the y's.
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
  // A single pick could land in the right range by luck. If the whole file were still held and
  // picks were even, each would be above 50,000 with chance 2/3, and all twelve together with
  // chance (2/3)^12, under 1%.
  for (int i = 0; i < 12; ++i) ids.push_back(StartSource(all));
  for (int32_t id : ids) {
    const std::u16string text = ShownText(id, 0);
    const int number = std::stoi(std::string(text.begin(), text.end()));
    EXPECT_GT(number, 50000);
    EXPECT_LE(number, 150000);
  }
}

// Rewritten in place, on the same file and never shorter for a moment (an
// editor's save or cp caught between its truncation and its write is the
// shortened case above).
TEST_F(RoomTest, AFileRewrittenInPlaceIsReadAgain) {
  std::string filler;
  // A line is 303 bytes: the user, a tab, 300 letters and the line feed. The 40 lines make 12,120
  // bytes.
  for (int i = 0; i < 40; ++i) filler += "f\t" + std::string(300, 'a' + i % 26) + "\n";
  std::string edited = filler;
  edited.replace(20 * 303 + 2, 5, "EDIT!");  // in the middle, same size
  struct Case {
    const char* what;
    std::string before, after;
    std::u16string newest;  // after the rewrite
    const char* log;
  } cases[] = {
      {"same size", "a\tfirst\nb\tsecond\n", "c\tthird\nd\tfifth!\n", u"d|fifth!", "was rewritten"},
      {"greater", "a\tfirst\n", "z\tfirst line now\nq\tlast\n", u"q|last", "was rewritten"},
      {"a middle line", filler + "m\tend\n", edited + "m\tend\n", u"m|end", "was rewritten"},
  };
  std::vector<int32_t> ids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The rewrite below does not truncate, so a shorter text would leave the old tail in the file.
    ASSERT_EQ(cases[i].before.size() <= cases[i].after.size(), true) << cases[i].what;
    const std::string room = "rewrite" + std::to_string(i);
    Write(room, cases[i].before);
    ids.push_back(StartSource(Newest(Wide(room))));
  }
  std::vector<size_t> firstAfter;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ShownText(ids[i], 0);
    // Counts the texts sent before the rewrite, at least one since ShownText waited for it, so
    // texts[firstAfter[i] - 1] further down is the last of them.
    firstAfter.push_back(MessagesWith(1, ids[i]).size());
    // Opening with in and out but without trunc keeps the file and its length, and the write
    // replaces bytes from the first one on.
    std::fstream file(roomsDir_ + "/rewrite" + std::to_string(i) + ".txt",
                      std::ios::binary | std::ios::in | std::ios::out);
    file.write(cases[i].after.data(), static_cast<std::streamsize>(cases[i].after.size()));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string room = "rewrite" + std::to_string(i) + ".txt\" " + cases[i].log;
    // The log is awaited first because in "a middle line" the newest comment is "m|end" before and
    // after, so the shown text alone would prove nothing.
    PumpUntil([&] { return LogHas(room); }, cases[i].what);
    PumpUntil([&] { return LastShown(ids[i]) == cases[i].newest; }, cases[i].what);
    const std::vector<std::u16string> texts = Texts(1, ids[i]);
    const std::u16string before = texts[firstAfter[i] - 1];
    // After the rewrite only the old newest comment or the new one may appear. A line pieced
    // together from old and new bytes, or kNone in between, fails here.
    for (size_t k = firstAfter[i]; k < texts.size(); ++k)
      EXPECT_TRUE(texts[k] == before || texts[k] == cases[i].newest)
          << cases[i].what << ": shown " << std::string(texts[k].begin(), texts[k].end());
  }
}

// Only the middle changes, and the file keeps its size: its first and last
// 4 KiB are lines of spaces (no comments), so the one comment is the
// source's newest and the pick right after the change shows which
// generation the room holds.
TEST_F(RoomTest, ASameSizeChangeInTheMiddleIsReadBeforeTheNextPick) {
  const std::string blank = std::string(100, ' ') + "\n";
  std::string ends;
  for (int i = 0; i < 50; ++i) ends += blank;  // 5,050 bytes
  struct Case {
    const char* what;
    bool remade;  // removed and made again at once, else written in place
  } cases[] = {{"written in place", false}, {"removed and made again", true}};
  std::vector<int32_t> ids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string room = "middle" + std::to_string(i);
    Write(room, ends + "m\tbefore\n" + ends);
    ids.push_back(StartSource(Newest(Wide(room))));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(ShownText(ids[i], 0), u"m|before");
    // Right after a pick, so the next one is a whole interval away.
    const size_t seen = MessagesWith(1, ids[i]).size();
    PumpUntil([&] { return MessagesWith(1, ids[i]).size() > seen; }, "a pick");
    const std::string path = roomsDir_ + "/middle" + std::to_string(i) + ".txt";
    const std::string after = ends + "m\tafter!\n" + ends;
    if (cases[i].remade) {
      std::filesystem::remove(path);
      Write("middle" + std::to_string(i), after);
    } else {
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      file.write(after.data(), static_cast<std::streamsize>(after.size()));
    }
    EXPECT_EQ(Next(ids[i]), u"m|after!") << "the pick after the change showed the old file";
  }
}

// GBK bytes that also happen to be valid UTF-8: "牛" is C5 A3 (UTF-8's
// "ţ"), "小小" D0 A1 D0 A1 ("СС"). In a file that holds a line that is not
// UTF-8 they are GBK, wherever that line is.
TEST_F(RoomTest, AGbkRoomIsDecidedForTheWholeFile) {
  const std::string notUtf8 = "\xD0\xA1\xC1\xD6\t\xD6\xF7\xB2\xA5\xBA\xC3\xA3\xA1\n";  // 小林<TAB>主播好！
  const std::string cow = "u\t\xC5\xA3\n", small = "\xD0\xA1\xD0\xA1\t\xD0\xA1\xD0\xA1\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string newest;
  } cases[] = {
      {"older line not UTF-8", notUtf8 + cow, u"u|牛"},
      {"two older lines", notUtf8 + "a\tb\n" + small, u"小小|小小"},
  };
  std::vector<int32_t> ids;
  for (size_t i = 0; i < std::size(cases); ++i) {
    Write("gbk" + std::to_string(i), cases[i].bytes);
    ids.push_back(StartSource(Newest(Wide("gbk" + std::to_string(i)))));
  }
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ShownText(ids[i], 0), cases[i].newest) << cases[i].what;

  // A file that looked like UTF-8 until a line that is not was appended:
  // what was read before is GBK too. The two newest alternate.
  Write("later", "a\tplain\n" + cow);
  std::map<std::string, std::u16string> two = Newest(u"later");
  two["show_size"] = u"2";
  two["RandomModeType"] = u"1";
  const int32_t id = StartSource(two);
  const std::u16string first = ShownText(id, 0);
  EXPECT_TRUE(first == u"u|ţ" || first == u"a|plain") << "a UTF-8 file so far";
  Append("later", notUtf8);
  PumpUntil([&] { return LastShown(id) == u"小林|主播好！"; }, "the appended GBK line");
  const size_t from = MessagesWith(1, id).size();
  PumpUntil([&] { return MessagesWith(1, id).size() > from; }, "the next pick");
  EXPECT_EQ(LastShown(id), u"u|牛") << "the earlier line read again as GBK";
}

// Writes the byte-order mark and then two bytes a unit. U+4E0A becomes 0A 4E in little-endian and
// 4E 0A in big-endian order.
std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

TEST_F(RoomTest, EncodingsAreToldApartAndSaidOnce) {
  // "上" is U+4E0A: a byte that reads as a line feed in either UTF-16 order.
  const std::u16string wide = u"old\tline\r\n小林\t上网😀\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string newest;
    const char* log;  // or "" for none
  } cases[] = {
      {"UTF-8", "old\tline\n小林\t上网😀\n", u"小林|上网😀", ""},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "old\tline\n小林\t上网😀\n", u"小林|上网😀",
       "as UTF-8 (it starts with a byte-order mark)"},
      {"UTF-16LE", Utf16(wide, false), u"小林|上网😀", "as UTF-16LE (it starts with a byte-order mark)"},
      {"UTF-16BE", Utf16(wide, true), u"小林|上网😀", "as UTF-16BE (it starts with a byte-order mark)"},
      // 小林<TAB>主播好！ as Notepad saves it on a Chinese system.
      {"GBK", "old\tline\n\xD0\xA1\xC1\xD6\t\xD6\xF7\xB2\xA5\xBA\xC3\xA3\xA1\n", u"小林|主播好！",
       "holds lines that are not UTF-8; reading them as GBK (code page 936)"},
  };
  std::vector<std::vector<int32_t>> ids(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string room = "enc" + std::to_string(i);
    Write(room, cases[i].bytes);
    // Two sources a room: the choice is the room's.
    for (int k = 0; k < 2; ++k) ids[i].push_back(StartSource(Newest(Wide(room))));
  }
  for (size_t i = 0; i < std::size(cases); ++i)
    for (int32_t id : ids[i]) EXPECT_EQ(ShownText(id, 0), cases[i].newest) << cases[i].what;
  // A line appended in the file's encoding.
  Append("enc3", Utf16(u"新\t行\n", true).substr(2));
  PumpUntil([&] { return LastShown(ids[3][0]) == u"新|行"; }, "the appended UTF-16BE line");
  for (size_t i = 0; i < std::size(cases); ++i) {
    int said = 0, other = 0;
    const std::string file = "enc" + std::to_string(i) + ".txt\"";
    for (const std::string& line : LogLines()) {
      if (line.find(file) == std::string::npos) continue;
      // A case with an empty log text counts each line about its file as other, so plain UTF-8
      // must be read without a word in the log.
      if (*cases[i].log && line.find(cases[i].log) != std::string::npos) ++said;
      else ++other;
    }
    EXPECT_EQ(said, *cases[i].log ? 1 : 0) << cases[i].what;
    EXPECT_EQ(other, 0) << cases[i].what;
  }
}

TEST_F(RoomTest, SourcesOnOneRoomShareItsReading) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(StartSource(Newest(u"together")));
  for (int32_t id : ids) EXPECT_EQ(ShownText(id, 0), kNone);
  Write("together", "a\tone\nb\ttwo\n");
  // Each source must have reached "b|two" before the next Write, so that the 12 bytes have been
  // read and the 4 that replace them count as shortened.
  for (int32_t id : ids) PumpUntil([&] { return LastShown(id) == u"b|two"; }, "the shared room");
  Write("together", "c\tx\n");
  for (int32_t id : ids) PumpUntil([&] { return LastShown(id) == u"c|x"; }, "the shortened room");
  // A room's news is said once, not once a source.
  int missing = 0, shortened = 0;
  for (const std::string& line : LogLines()) {
    missing += line.find("together.txt\" (it is not there)") != std::string::npos;
    shortened += line.find("together.txt\" was replaced or shortened") != std::string::npos;
  }
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(shortened, 1);
  // A source stopped and started again picks from what the others hold.
  Command(u"stop:" + IdText(ids[0]));
  Command(u"start:" + IdText(ids[0]));
  PumpUntil([&] { return Texts(1, ids[0]).size() >= 2 && LastShown(ids[0]) == u"c|x"; }, "a restart");
}

TEST_F(RoomTest, AFailingPickIsLoggedAndPickingGoesOn) {
  // Set before the source starts and removed right after, so that sources of later tests do not
  // see it.
  setenv("QUENDO_TEST_FAILING_PICKS", "2", 1);
  Write("fails", "u\tstill here\n");
  const int32_t id = StartSource(Newest(u"fails"));
  unsetenv("QUENDO_TEST_FAILING_PICKS");
  EXPECT_EQ(ShownText(id, 0), u"u|still here");
  int said = 0;
  for (const std::string& line : LogLines())
    said += line.find("picking failed for source " + std::to_string(id)) != std::string::npos &&
            line.find("trying again in 1 s") != std::string::npos;
  EXPECT_EQ(said, 1) << "the same failure again is not said again";
}

}  // namespace
}  // namespace engine_test

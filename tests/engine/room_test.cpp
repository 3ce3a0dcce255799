#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "room_file.h"
#include "room_line.h"

namespace {

using quendo::Comment;
using quendo::ParseRoomLine;
using quendo::RoomFollower;

TEST(RoomLine, ParsesUserAndContent) {
  struct Case {
    std::string line;
    std::u16string user, content;
  } cases[] = {
      {"alice\thello", u"alice", u"hello"},
      {"no tab at all", u"", u"no tab at all"},
      {"\tonly content", u"", u"only content"},
      {"bob\ta\tb\tc", u"bob", u"a b c"},
      {"crlf\tline\r", u"crlf", u"line"},
      {"\xEF\xBB\xBF" "bom\tfirst", u"bom", u"first"},
      {"  spaced \t  text  ", u"spaced", u"text"},
      {"小林\t主播好！😀", u"小林", u"主播好！😀"},
      {"bad\t\xFF\xFEok", u"bad", u"\xFFFD\xFFFDok"},
      {"cut\t\xE4\xB8", u"cut", u"\xFFFD"},
      {"ctl\ta\x01" "b\x7F", u"ctl", u"a b"},
  };
  for (const Case& c : cases) {
    auto comment = ParseRoomLine(c.line);
    ASSERT_TRUE(comment) << c.line;
    EXPECT_EQ(comment->user, c.user) << c.line;
    EXPECT_EQ(comment->content, c.content) << c.line;
  }
}

TEST(RoomLine, LinesWithoutContentAreNoComments) {
  for (const char* line : {"", "\r", "user\t", "user\t   ", "   ", "\xEF\xBB\xBF", "x\t\r"})
    EXPECT_FALSE(ParseRoomLine(line)) << '"' << line << '"';
}

TEST(RoomName, OnlyPlainNamesNameAFile) {
  for (const char16_t* name : {u"demo", u"Room_2", u"a-b", u"9", u"ABCxyz_-0123"})
    EXPECT_EQ(quendo::RoomNameProblem(name), "") << quendo::RoomFilePath(name);
  const std::u16string rejected[] = {
      u"",         u"../x", u"a/b",  u"with space", u"x.txt", u"..",
      u"/etc",     u"a\\b", u"房间", u"tab\t",      std::u16string(u"nul\0x", 5),
      std::u16string(65, u'a')};
  for (const std::u16string& name : rejected)
    EXPECT_NE(quendo::RoomNameProblem(name), "") << name.size();
  EXPECT_EQ(quendo::RoomFilePath(u"demo"), "plugins/MiravoQuendo/rooms/demo.txt");
}

class RoomFollowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quendo-room-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/room.txt";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void Append(const std::string& text) {
    std::ofstream(path_, std::ios::app | std::ios::binary) << text;
  }
  static std::vector<std::u16string> Contents(const std::vector<Comment>& comments) {
    std::vector<std::u16string> out;
    for (const Comment& c : comments) out.push_back(c.content);
    return out;
  }
  std::string dir_, path_;
};

TEST_F(RoomFollowerTest, TakesTheFileThenWhatGrows) {
  Append("u1\tone\nu2\ttwo\nthree");  // the last line unfinished, but already there
  RoomFollower follower(path_);
  std::vector<Comment> comments;
  EXPECT_EQ(follower.Poll(comments), RoomFollower::PollResult::Ok);
  EXPECT_EQ(Contents(comments), (std::vector<std::u16string>{u"one", u"two", u"three"}));

  EXPECT_EQ(follower.Poll(comments), RoomFollower::PollResult::Ok);
  EXPECT_EQ(comments.size(), 3u) << "nothing new";

  Append("\nu4\tfo");  // a line still being written waits for its end
  follower.Poll(comments);
  EXPECT_EQ(comments.size(), 3u);
  Append("ur\n\n");
  follower.Poll(comments);
  ASSERT_EQ(comments.size(), 4u);
  EXPECT_EQ(comments[3].user, u"u4");
  EXPECT_EQ(comments[3].content, u"four");
}

TEST_F(RoomFollowerTest, ShortenedOrReplacedFileIsReadAgain) {
  Append("a\nb\nc\n");
  RoomFollower follower(path_);
  std::vector<Comment> comments;
  follower.Poll(comments);
  ASSERT_EQ(comments.size(), 3u);

  std::ofstream(path_, std::ios::trunc) << "x\n";
  EXPECT_EQ(follower.Poll(comments), RoomFollower::PollResult::Reset);
  EXPECT_EQ(Contents(comments), (std::vector<std::u16string>{u"x"}));

  const std::string other = dir_ + "/other.txt";
  std::ofstream(other) << "p\nq\nr\ns\n";
  std::filesystem::rename(other, path_);
  EXPECT_EQ(follower.Poll(comments), RoomFollower::PollResult::Reset);
  EXPECT_EQ(Contents(comments), (std::vector<std::u16string>{u"p", u"q", u"r", u"s"}));
}

TEST_F(RoomFollowerTest, MissingFileFolderAndLinkAreNotRead) {
  RoomFollower missing(path_);
  std::vector<Comment> comments;
  EXPECT_EQ(missing.Poll(comments), RoomFollower::PollResult::Missing);

  std::filesystem::create_directory(path_);
  EXPECT_EQ(missing.Poll(comments), RoomFollower::PollResult::Missing);
  std::filesystem::remove(path_);

  // A room file that is a link could lead anywhere.
  const std::string target = dir_ + "/secret.txt";
  std::ofstream(target) << "secret\n";
  std::filesystem::create_symlink(target, path_);
  EXPECT_EQ(missing.Poll(comments), RoomFollower::PollResult::Missing);
  EXPECT_TRUE(comments.empty());

  std::filesystem::remove(path_);
  Append("late\n");  // appears later: picked up
  EXPECT_EQ(missing.Poll(comments), RoomFollower::PollResult::Ok);
  EXPECT_EQ(Contents(comments), (std::vector<std::u16string>{u"late"}));
}

TEST_F(RoomFollowerTest, OverlongLineIsDroppedAndTheNextOneKept) {
  Append("before\n" + std::string(quendo::kMaxRoomLineBytes + 10, 'x'));
  RoomFollower follower(path_);
  std::vector<Comment> comments;
  follower.Poll(comments);
  Append(std::string(5000, 'y') + "\nafter\n");
  follower.Poll(comments);
  EXPECT_EQ(Contents(comments), (std::vector<std::u16string>{u"before", u"after"}));
}

}  // namespace

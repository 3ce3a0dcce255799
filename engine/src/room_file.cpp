/*
 * Validates a room name, turns it into a path, and follows that file as it grows. Poll opens the
 * file, compares it with the one seen last, reads on from offset_ and hands the bytes to
 * TakeLines, which joins them with partial_ and parses each finished line. The offset, the file's
 * identity and the line state carry over between calls, so they must be reset together when the
 * file changes.
 */
#include "room_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utf_text.h"

namespace quendo {

namespace {

constexpr size_t kMaxRoomNameLength = 64;
constexpr size_t kReadChunk = 64 * 1024;
// What one Poll reads at most, so a huge file cannot stall a pick.
constexpr off_t kMaxReadPerPoll = 8 * 1024 * 1024;

bool IsRoomNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'_';
}

}  // namespace

std::string RoomNameProblem(std::u16string_view name) {
  if (name.empty()) return "the room name is empty";
  if (name.size() > kMaxRoomNameLength)
    return "the room name is longer than " + std::to_string(kMaxRoomNameLength) + " characters";
  for (char16_t c : name)
    if (!IsRoomNameChar(c))
      return "the room name \"" + Utf16ToUtf8(name) +
             "\" holds a character other than letters, digits, \"-\" and \"_\"";
  return std::string();
}

// Checks nothing itself: the name must have passed RoomNameProblem, which rules out "/" and ".".
std::string RoomFilePath(std::u16string_view validName) {
  return "plugins/MiravoQuendo/rooms/" + Utf16ToUtf8(validName) + ".txt";
}

RoomFollower::RoomFollower(std::string path) : path_(std::move(path)) {}

RoomFollower::PollResult RoomFollower::Poll(std::vector<Comment>& out) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOFOLLOW makes a
  // symbolic link fail as Missing.
  int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return PollResult::Missing;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return PollResult::Missing;
  }
  PollResult result = PollResult::Ok;
  // A new device or inode means another file, a size below offset_ a shortened one: with 500 bytes
  // read and 200 now there, reading starts over.
  if (!first_ && (info.st_dev != device_ || info.st_ino != inode_ || info.st_size < offset_)) {
    out.clear();
    first_ = true;
    offset_ = 0;
    partial_.clear();
    skippingLongLine_ = false;
    result = PollResult::Reset;
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
  const bool firstRead = first_;
  first_ = false;
  if (::lseek(fd, offset_, SEEK_SET) != offset_) {
    ::close(fd);
    return result;
  }
  std::string data;
  off_t budget = kMaxReadPerPoll;
  char buffer[kReadChunk];
  while (budget > 0) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
    offset_ += got;
    budget -= got;
  }
  ::close(fd);
  // The first read takes an unfinished last line too: it was already in the
  // file when the room was opened. If the file was larger than one read's
  // budget, the rest follows as growth.
  TakeLines(data, firstRead && budget > 0, out);
  return result;
}

void RoomFollower::TakeLines(std::string_view data, bool takeUnfinished,
                             std::vector<Comment>& out) {
  size_t pos = 0;
  while (pos < data.size()) {
    size_t newline = data.find('\n', pos);
    std::string_view piece =
        data.substr(pos, newline == std::string_view::npos ? std::string_view::npos
                                                           : newline - pos);
    if (!skippingLongLine_) {
      if (partial_.size() + piece.size() > kMaxRoomLineBytes) {
        partial_.clear();
        skippingLongLine_ = true;
      } else {
        partial_.append(piece);
      }
    }
    // Without a newline the piece stays in partial_ and the next Poll continues it.
    if (newline == std::string_view::npos) break;
    if (!skippingLongLine_) {
      if (auto comment = ParseRoomLine(partial_)) out.push_back(std::move(*comment));
    }
    partial_.clear();
    skippingLongLine_ = false;
    pos = newline + 1;
  }
  // Emptying partial_ here means that a newline arriving later ends an empty line, which parses to
  // no comment, so nothing is reported twice.
  if (takeUnfinished && !partial_.empty() && !skippingLongLine_) {
    if (auto comment = ParseRoomLine(partial_)) out.push_back(std::move(*comment));
    partial_.clear();
  }
}

}  // namespace quendo

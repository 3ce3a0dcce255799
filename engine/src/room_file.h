// Rooms: the stand-in for a streaming platform's live room. A room is the
// UTF-8 file plugins/MiravoQuendo/rooms/<name>.txt under the host's current
// directory, one comment per line; a line appended while the room is
// followed is a new comment.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "room_line.h"

namespace quendo {

// Why a room name names no file, or empty when it is a valid name. Only
// ASCII letters, digits, "-" and "_", 1 to 64 of them, so no name can reach
// outside the rooms folder.
std::string RoomNameProblem(std::u16string_view name);

// The path of a valid room's file, relative to the current directory.
std::string RoomFilePath(std::u16string_view validName);

// Reads a room file and then what is appended to it. Each Poll opens the
// file anew, so a file that is replaced or appears later is picked up.
class RoomFollower {
 public:
  enum class PollResult { Ok, Missing, Reset };

  explicit RoomFollower(std::string path);

  // Appends the comments of the lines that are new since the last call.
  // The first call takes every line, the last one even without its "\n";
  // later calls take only finished lines. A file that became shorter (or a
  // different file) is read again from its start and reports Reset, after
  // which `out` holds that file's comments from the start. Missing: the
  // file cannot be opened.
  PollResult Poll(std::vector<Comment>& out);

  const std::string& Path() const { return path_; }

 private:
  void TakeLines(std::string_view data, bool takeUnfinished, std::vector<Comment>& out);

  std::string path_;
  bool first_ = true;
  off_t offset_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string partial_;  // an unfinished last line, waiting for its "\n"
  bool skippingLongLine_ = false;
};

// A line longer than this is dropped (with what follows it up to its "\n").
constexpr size_t kMaxRoomLineBytes = 16 * 1024;

}  // namespace quendo

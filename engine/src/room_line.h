// One line of a room file: "user<TAB>content", or content alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quendo {

struct Comment {
  std::u16string user;
  std::u16string content;
};

// Parses one line (UTF-8, without its "\n"; a trailing "\r" and a leading
// byte-order mark are dropped). The user is the text before the first tab,
// the content everything after it (later tabs become spaces); a line with
// no tab is content with an empty user. Other control characters become
// spaces, malformed UTF-8 becomes U+FFFD. A line whose content is empty or
// blank is no comment (nullopt).
std::optional<Comment> ParseRoomLine(std::string_view line);

}  // namespace quendo

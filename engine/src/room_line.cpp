/*
 * Splits a line at its first tab and turns both halves into trimmed UTF-16, giving a comment only
 * when content remains.
 */
#include "room_line.h"

#include "utf_text.h"

namespace quendo {

namespace {

std::u16string Clean(std::u16string text) {
  for (char16_t& c : text)
    if (c < 0x20 || c == 0x7F) c = u' ';
  // Control characters are spaces by now, so trimming spaces is enough.
  size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return std::u16string();
  size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<Comment> ParseRoomLine(std::string_view line) {
  if (line.size() >= 3 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  Comment comment;
  // The split comes before Clean, which would turn the separating tab into a space.
  size_t tab = line.find('\t');
  if (tab == std::string_view::npos) {
    comment.content = Clean(Utf8ToUtf16(line));
  } else {
    comment.user = Clean(Utf8ToUtf16(line.substr(0, tab)));
    comment.content = Clean(Utf8ToUtf16(line.substr(tab + 1)));
  }
  if (comment.content.empty()) return std::nullopt;
  return comment;
}

}  // namespace quendo

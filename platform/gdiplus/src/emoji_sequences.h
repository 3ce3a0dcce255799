// Where a text's emoji are, by the rules browsers follow (Unicode's emoji
// sequences: presentation selectors, skin-tone modifiers, ZWJ sequences,
// regional-indicator pairs, keycaps and tag sequences), so that each
// sequence is shaped as one cluster in the colour face, while characters
// that default to text presentation (©, ™, ❤, digits) and have no VS16
// stay in the text's faces.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace gdiplus_layer {

struct EmojiSpan {
  size_t start = 0, end = 0;  // bytes of the UTF-8 text
  bool colour = false;        // an emoji presentation sequence; else a text-style emoji character
};

// The emoji of valid UTF-8 text, in order. Plain ASCII (digits, '#', '*'
// outside keycaps) is never reported.
std::vector<EmojiSpan> FindEmoji(const std::string& utf8);

}  // namespace gdiplus_layer

#include "emoji_sequences.h"

#include <code_point_decoding.h>
#include <unicode/uchar.h>

namespace gdiplus_layer {
namespace {

constexpr char32_t kZwj = 0x200D;
constexpr char32_t kTextSelector = 0xFE0E;   // VS15
constexpr char32_t kEmojiSelector = 0xFE0F;  // VS16
constexpr char32_t kKeycap = 0x20E3;
constexpr char32_t kCancelTag = 0xE007F;

struct CodePoint {
  char32_t value;
  size_t byte;  // where it starts
};

bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
bool IsTag(char32_t c) { return c >= 0xE0020 && c <= 0xE007E; }
bool IsKeycapBase(char32_t c) { return (c >= '0' && c <= '9') || c == '#' || c == '*'; }
bool IsModifier(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER); }
bool DefaultsToEmoji(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
}
// A character that can start an emoji (not a selector, joiner or tag).
bool IsEmojiBase(char32_t c) {
  if (c < 0x80) return false;  // digits, '#' and '*' only start keycaps
  if (IsTag(c) || c == kCancelTag || c == kZwj) return false;
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI) ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

// One element of a ZWJ sequence starting at `i`: a base and what modifies
// it (a selector, a skin tone, a tag sequence). Returns the end; `colour`
// says whether the element asks for emoji presentation.
size_t Element(const std::vector<CodePoint>& cps, size_t i, bool* colour, bool* text) {
  const size_t n = cps.size();
  *colour = DefaultsToEmoji(cps[i].value);
  *text = false;
  size_t j = i + 1;
  if (j < n && cps[j].value == kEmojiSelector) {
    *colour = true;
    ++j;
  } else if (j < n && cps[j].value == kTextSelector) {
    *colour = false;
    *text = true;
    ++j;
  } else if (j < n && IsModifier(cps[j].value)) {
    *colour = true;
    ++j;
  }
  size_t tags = j;
  while (tags < n && IsTag(cps[tags].value)) ++tags;
  if (tags > j && tags < n && cps[tags].value == kCancelTag) {
    *colour = true;
    j = tags + 1;
  }
  return j;
}

}  // namespace

std::vector<EmojiSpan> FindEmoji(const std::string& utf8) {
  std::vector<EmojiSpan> spans;
  std::vector<CodePoint> cps;
  bool any = false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  for (size_t at = 0; at < utf8.size();) {
    const code_point_decoding::Decoded d = code_point_decoding::DecodeUtf8(bytes, utf8.size(), at);
    const char32_t c = d.codePoint;
    any = any || c >= 0x80 || c == '#' || c == '*' || (c >= '0' && c <= '9');
    cps.push_back({c, at});
    at += d.length;
  }
  if (!any) return spans;
  const size_t n = cps.size();
  auto byteAt = [&](size_t i) { return i < n ? cps[i].byte : utf8.size(); };
  for (size_t i = 0; i < n;) {
    const char32_t c = cps[i].value;
    if (IsKeycapBase(c)) {
      size_t j = i + 1;
      if (j < n && cps[j].value == kEmojiSelector) ++j;
      if (j < n && cps[j].value == kKeycap) {
        spans.push_back({byteAt(i), byteAt(j + 1), true});
        i = j + 1;
      } else {
        i = j;
      }
      continue;
    }
    if (IsRegionalIndicator(c)) {
      const size_t j = i + 1 < n && IsRegionalIndicator(cps[i + 1].value) ? i + 2 : i + 1;
      spans.push_back({byteAt(i), byteAt(j), true});
      i = j;
      continue;
    }
    if (!IsEmojiBase(c)) {
      ++i;
      continue;
    }
    bool colour = false, text = false;
    size_t j = Element(cps, i, &colour, &text);
    // Joined elements make one emoji, whatever their own defaults.
    while (j + 1 < n && cps[j].value == kZwj && IsEmojiBase(cps[j + 1].value)) {
      bool joinedColour = false, joinedText = false;
      j = Element(cps, j + 1, &joinedColour, &joinedText);
      colour = !text;
    }
    spans.push_back({byteAt(i), byteAt(j), colour});
    i = j;
  }
  return spans;
}

}  // namespace gdiplus_layer

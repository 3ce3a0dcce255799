/*
 * Converts between UTF-8 and UTF-16 and parses numbers and colours given as text. The converters
 * do not reject input: a broken sequence becomes U+FFFD and the conversion goes on. The parsers
 * are strict instead and return nullopt unless the whole text fits, without skipping spaces.
 */
#include "utf_text.h"

#include <code_point_encoding.h>

namespace quendo {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

using code_point_encoding::AppendUtf16;
using code_point_encoding::AppendUtf8;

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Each digit shifts the value by four bits, so maxDigits may be at most 8, or the first digits
// would be lost.
std::optional<uint32_t> ParseHex(std::u16string_view digits, size_t maxDigits) {
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  uint32_t value = 0;
  for (char16_t c : digits) {
    int v = HexValue(c);
    if (v < 0) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(v);
  }
  return value;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    const unsigned char b0 = static_cast<unsigned char>(utf8[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    size_t length;
    char32_t cp;
    char32_t minimum;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and up lie beyond U+10FFFF,
    // so they fall to the replacement below.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
      AppendUtf16(out, kReplacement);
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < length && i + k < n; ++k) {
      const unsigned char b = static_cast<unsigned char>(utf8[i + k]);
      if ((b & 0xC0) != 0x80) break;
      // Six bits join per byte: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (b & 0x3F);
    }
    if (k < length || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // A broken sequence: one replacement for the bytes read so far.
      AppendUtf16(out, kReplacement);
      // k counts the lead byte and the good ones after it, so the byte that broke the sequence is
      // decoded afresh: E2 82 41 gives U+FFFD and "A".
      i += (k == 0) ? 1 : k;
      continue;
    }
    AppendUtf16(out, cp);
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    const char16_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                    (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // Half a surrogate pair has no valid UTF-8 form.
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::optional<int32_t> ParseInt32(std::u16string_view text) {
  bool negative = false;
  size_t i = 0;
  if (!text.empty() && text[0] == u'-') {
    negative = true;
    i = 1;
  }
  // Refuses empty text and a lone "-"; 11 digits cannot overflow the 64-bit sum.
  if (i >= text.size() || text.size() - i > 11) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    value = value * 10 + (text[i] - u'0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Returns the 32 bits as a signed value. Six digits after "#" get the alpha FF, so "#FF8000" is
// 0xFFFF8000, or -32768. "4294967295" is too large for ParseInt32 and becomes -1 through the
// unsigned branch.
std::optional<int32_t> ParseColor(std::u16string_view text) {
  if (text.size() >= 1 && text[0] == u'#') {
    std::u16string_view digits = text.substr(1);
    if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
    auto value = ParseHex(digits, 8);
    if (!value) return std::nullopt;
    uint32_t argb = digits.size() == 6 ? (0xFF000000u | *value) : *value;
    return static_cast<int32_t>(argb);
  }
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    auto value = ParseHex(text.substr(2), 8);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
  }
  if (auto value = ParseInt32(text)) return value;
  // Unsigned decimal, as colours are often written.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - u'0');
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::u16string ReplaceAll(std::u16string text, std::u16string_view find,
                          std::u16string_view replace) {
  // An empty find would match at pos forever without moving on.
  if (find.empty()) return text;
  std::u16string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(find, pos);
    if (hit == std::u16string::npos) break;
    out.append(text, pos, hit - pos);
    // Only the original text is searched, so a replacement that contains find is not expanded
    // again.
    out.append(replace);
    pos = hit + find.size();
  }
  out.append(text, pos, std::u16string::npos);
  return out;
}

std::u16string DecimalText(int64_t value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace quendo

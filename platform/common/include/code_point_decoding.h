// Reading Unicode code points from UTF-16 and from strict UTF-8, and whole
// texts from one form into the other.
//
// Header-only on purpose, as code_point_encoding.h: every layer stands in
// for a DLL of its own, so each compiles its own copy.
//
// UTF-8 is read strictly: overlong forms, encoded surrogates and values past
// U+10FFFF are not code points. A bad sequence is the longest start of a
// valid one (at least one byte), and each bad sequence reads as one U+FFFD:
// the platform's practice, and Unicode's recommended one.
#pragma once

#include <stddef.h>

#include <string>

#include "code_point_encoding.h"

namespace code_point_decoding {

constexpr char32_t kReplacement = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// One code point read from a text: its value (U+FFFD when `valid` is
// false) and how many units or bytes it took (at least 1).
struct Decoded {
  char32_t codePoint;
  size_t length;
  bool valid;
};

// The code point at units[at], at < count. A high surrogate followed by a
// low one is one code point of two units; a surrogate without its partner
// is one invalid unit. `Unit` is any 16-bit unit type (char16_t here,
// wchar_t on Windows).
template <typename Unit>
constexpr Decoded DecodeUtf16(const Unit* units, size_t count, size_t at) {
  const char32_t unit = static_cast<char32_t>(units[at]);
  if (IsHighSurrogate(unit) && at + 1 < count) {
    const char32_t low = static_cast<char32_t>(units[at + 1]);
    if (IsLowSurrogate(low)) return {0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), 2, true};
  }
  if (IsSurrogate(unit)) return {kReplacement, 1, false};
  return {unit, 1, true};
}

// The code point at bytes[at], at < count (see the top comment).
inline Decoded DecodeUtf8(const unsigned char* bytes, size_t count, size_t at) {
  const unsigned char lead = bytes[at];
  if (lead < 0x80) return {lead, 1, true};
  int need = 0;
  char32_t cp = 0;
  // Range of the first continuation byte; the narrow ones shut out
  // overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  size_t next = at + 1;
  for (int have = 0; have < need; ++have, ++next) {
    if (next >= count || bytes[next] < low || bytes[next] > high) {
      return {kReplacement, next - at, false};
    }
    cp = (cp << 6) | (bytes[next] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {cp, next - at, true};
}

// Appends `count` bytes of UTF-8 to `out` as UTF-16 (`WideString`: any
// string of 16-bit units); true when anything was replaced by U+FFFD.
template <typename WideString>
inline bool Utf8ToUtf16(const unsigned char* bytes, size_t count, WideString& out) {
  bool replaced = false;
  for (size_t i = 0; i < count;) {
    const Decoded d = DecodeUtf8(bytes, count, i);
    code_point_encoding::AppendUtf16(out, d.codePoint);
    replaced |= !d.valid;
    i += d.length;
  }
  return replaced;
}

// Appends `count` UTF-16 units to `out` as UTF-8; true when anything (an
// unpaired surrogate) was replaced by U+FFFD.
template <typename Unit>
inline bool Utf16ToUtf8(const Unit* units, size_t count, std::string& out) {
  bool replaced = false;
  for (size_t i = 0; i < count;) {
    const Decoded d = DecodeUtf16(units, count, i);
    code_point_encoding::AppendUtf8(out, d.codePoint);
    replaced |= !d.valid;
    i += d.length;
  }
  return replaced;
}

// The same for whole strings, returning the result.
template <typename WideString>
inline std::string Utf16ToUtf8(const WideString& text) {
  std::string out;
  out.reserve(text.size());
  Utf16ToUtf8(text.data(), text.size(), out);
  return out;
}

inline std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  Utf8ToUtf16(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
  return out;
}

}  // namespace code_point_decoding

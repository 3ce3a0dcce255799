/*
 * Converts text between UTF-8 and UTF-16 in one forward pass per call, appending to the caller's
 * string. The decoder checks lead and continuation ranges and the encoder pairs surrogates, so
 * code_point_encoding is handed neither surrogates nor values past U+10FFFF. No state is kept
 * between calls, so a sequence split across two buffers is replaced, not joined.
 */
#include "utf8_codec.h"

#include <stdint.h>

#include <code_point_encoding.h>

namespace win32layer {
namespace {

const char16_t kReplacement = 0xFFFD;

}  // namespace

bool DecodeUtf8(const unsigned char* bytes, size_t count, std::u16string& out) {
  bool replaced = false;
  size_t i = 0;
  while (i < count) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    int need = 0;
    uint32_t cp = 0;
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
      out.push_back(kReplacement);
      replaced = true;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int have = 0;
    while (have < need && j < count) {
      const unsigned char next = bytes[j];
      if (next < low || next > high) break;
      cp = (cp << 6) | (next & 0x3F);
      // Only the first continuation byte has a narrowed range; later ones take the full 80 to BF.
      low = 0x80;
      high = 0xBF;
      ++j;
      ++have;
    }
    if (have < need) {
      out.push_back(kReplacement);
      replaced = true;
    } else {
      code_point_encoding::AppendUtf16(out, cp);
    }
    // The byte that broke a sequence is not consumed: E2 82 41 gives one U+FFFD, then 41 is read
    // again as a lead and gives "A".
    i = j;
  }
  return replaced;
}

bool EncodeUtf8(const char16_t* units, size_t count, std::string& out) {
  bool replaced = false;
  for (size_t i = 0; i < count; ++i) {
    uint32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
      replaced = true;
    }
    code_point_encoding::AppendUtf8(out, cp);
  }
  return replaced;
}

}  // namespace win32layer

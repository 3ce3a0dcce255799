#include "utf16_text.h"

#include <code_point_encoding.h>

namespace gdiplus_layer {
namespace {

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

size_t Utf16Length(const WCHAR* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

std::string Utf16ToUtf8(const WCHAR* text, size_t length, bool keepTrailingSpaces) {
  std::string out;
  out.reserve(length * 3);
  for (size_t i = 0; i < length; ++i) {
    uint32_t unit = text[i];
    if (unit == 0) continue;
    uint32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
        ++i;
      } else {
        cp = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (!keepTrailingSpaces && (cp == '\n' || cp == '\r')) {
      while (!out.empty() && IsTrailingBlank(out.back())) out.pop_back();
    }
    code_point_encoding::AppendUtf8(out, cp);
  }
  if (!keepTrailingSpaces) {
    while (!out.empty() && IsTrailingBlank(out.back())) out.pop_back();
  }
  return out;
}

std::string FaceNameToUtf8(const WCHAR* name, size_t maxUnits) {
  size_t n = 0;
  while (n < maxUnits && name[n] != 0) ++n;
  return Utf16ToUtf8(name, n, true);
}

}  // namespace gdiplus_layer

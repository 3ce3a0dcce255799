#include "utf16_text.h"

#include <code_point_decoding.h>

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
  for (size_t i = 0; i < length;) {
    const code_point_decoding::Decoded unit = code_point_decoding::DecodeUtf16(text, length, i);
    i += unit.length;
    const char32_t cp = unit.codePoint;
    if (cp == 0) continue;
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

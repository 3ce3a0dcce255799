// UTF-8 <-> UTF-16 conversion for the host layer: strict decoding (no
// overlong forms, no encoded surrogates, nothing above U+10FFFF), with
// U+FFFD standing in for whatever cannot be decoded or encoded.
#include "text_codec.h"

#include <string.h>

#include <code_point_decoding.h>

#include "obs_host.h"

namespace obs_host {
namespace detail {

obs_host::WideString Utf8ToUtf16(const char* text, size_t length) {
  obs_host::WideString out;
  if (!text) return out;
  out.reserve(length);
  code_point_decoding::Utf8ToUtf16(reinterpret_cast<const unsigned char*>(text), length, out);
  return out;
}

std::string Utf16ToUtf8(const WCHAR* text, size_t length) {
  std::string out;
  if (!text) return out;
  out.reserve(length);
  code_point_decoding::Utf16ToUtf8(text, length, out);
  return out;
}

size_t Utf16Length(const WCHAR* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace detail

std::string ToUtf8(const obs_host::WideString& text) {
  return detail::Utf16ToUtf8(text.data(), text.size());
}

obs_host::WideString FromUtf8(const std::string& text) {
  return detail::Utf8ToUtf16(text.data(), text.size());
}

}  // namespace obs_host

// UTF-8 <-> UTF-16 conversion used throughout the host layer.
#pragma once

#include <stddef.h>

#include <string>

#include "obs_host.h"

namespace obs_host {
namespace detail {

// Invalid or truncated UTF-8 sequences become U+FFFD, one per bad byte run.
obs_host::WideString Utf8ToUtf16(const char* text, size_t length);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(const WCHAR* text, size_t length);
// Length of a terminated UTF-16 text; 0 for null.
size_t Utf16Length(const WCHAR* text);

}  // namespace detail
}  // namespace obs_host

// UTF-8 <-> UTF-16 conversion and small text helpers of the engine.
//
// Every conversion is total: malformed input (bad UTF-8 bytes, lone
// surrogates) becomes U+FFFD, never an error or an out-of-bounds read.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

namespace quendo {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Reads a whole signed 32-bit decimal number ("-" allowed, nothing else
// around it); nullopt when the text is not one or does not fit.
std::optional<int32_t> ParseInt32(std::u16string_view text);

// A colour as the form accepts it: a decimal number (signed, or unsigned up
// to 4294967295), "#RRGGBB" (opaque), "#AARRGGBB", or "0x" followed by up to
// eight hex digits. The result is the 32-bit ARGB value read as signed.
std::optional<int32_t> ParseColor(std::u16string_view text);

// Replaces every occurrence of `find` (non-empty) by `replace`.
std::u16string ReplaceAll(std::u16string text, std::u16string_view find,
                          std::u16string_view replace);

std::u16string DecimalText(int64_t value);

}  // namespace quendo

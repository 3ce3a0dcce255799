// UTF-8 <-> UTF-16, the platform's way.
//
// Decoding replaces each maximal ill-formed subsequence (a byte that cannot
// start a sequence, or a valid start with the continuation bytes that fit
// it) with one U+FFFD, so overlong forms, encoded surrogates and code points
// past U+10FFFF never come through. Encoding replaces an unpaired surrogate
// with U+FFFD.
#pragma once

#include <stddef.h>

#include <string>

namespace win32layer {

// Appends the decoded text to `out`; returns true when something was replaced.
bool DecodeUtf8(const unsigned char* bytes, size_t count, std::u16string& out);

// Appends the encoded text to `out`; returns true when something was replaced.
bool EncodeUtf8(const char16_t* units, size_t count, std::string& out);

}  // namespace win32layer

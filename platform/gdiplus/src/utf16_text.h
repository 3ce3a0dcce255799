// UTF-16 text as the flat API receives it, turned into the UTF-8 that Pango
// lays out.
#pragma once

#include <windows.h>

#include <string>

namespace gdiplus_layer {

// Number of UTF-16 units up to the terminating NUL.
size_t Utf16Length(const WCHAR* text);

// Converts `length` units (-1: up to the NUL). Lone surrogates become
// U+FFFD; NUL units inside an explicit length are dropped (they draw as
// nothing). Without `keepTrailingSpaces`, spaces and tabs before each line
// break and at the end are left out, as GDI+ leaves them out of measuring.
std::string Utf16ToUtf8(const WCHAR* text, size_t length, bool keepTrailingSpaces);

// UTF-8 of a face name (at most `maxUnits` units, stopping at NUL).
std::string FaceNameToUtf8(const WCHAR* name, size_t maxUnits);

}  // namespace gdiplus_layer

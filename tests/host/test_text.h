// Readable UTF-16 in test failure messages.
#pragma once

#include <string>

#include "obs_host.h"

// Null gives "<null>", which keeps a missing text apart from an empty one.
inline std::string U8(const char16_t* text) {
  return text ? obs_host::ToUtf8(text) : std::string("<null>");
}
inline std::string U8(const std::u16string& text) { return obs_host::ToUtf8(text); }
// A String without an array gives empty text.
inline std::string U8(const String& text) { return U8(text.Array() ? text.Array() : u""); }

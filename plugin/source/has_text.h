// Whether a String has text: its array is present, its first character is
// not NUL and its length is not 0. The source, the renderer, the font and
// the measurement all decide by this one test.
#pragma once

#include "host/OBSApi.h"

inline bool HasText(const String& text) {
  return text.Array() && text.Array()[0] != 0 && text.Length() != 0;
}

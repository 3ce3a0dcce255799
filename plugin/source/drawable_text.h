// The part of a comment that can show in the largest image.
//
// The image is at most 8192 pixels on a side, but a comment can be a
// megabyte long, and laying out all of it (measure, glyph path, draw) would
// hold up the host's frame for no visible gain. So the renderer lays out a
// prefix of every line and a bounded number of lines: per line as many UTF-16
// units as could show if every character were 1/8 of the font's smallest em
// wide (narrower than any ordinary glyph, spaces included), per text as many
// lines as could show if every line were one em high, and never more than
// 65536 units in all. Whatever is left out would lie beyond the image's edge;
// only text of characters narrower than 1/8 em (zero-width marks, hair
// spaces) or a screen full of tiny print can lose visible characters.
// Surrogate pairs are never split.
#pragma once

#include "host/OBSApi.h"

class DrawableText {
 public:
  // `text` must outlive this object when nothing needs to be cut.
  DrawableText(const String& text, int fontSize);
  ~DrawableText();

  // The units to lay out; Chars() is NUL-terminated after Length() units
  // (it may hold NULs of its own, like the text it came from).
  const WCHAR* Chars() const { return chars_; }
  UINT Length() const { return length_; }
  bool WasCut() const { return buffer_ != nullptr; }
  // False when the text had to be cut and no storage could be had for the
  // cut copy; Chars() is then empty.
  bool Usable() const { return usable_; }

  DrawableText(const DrawableText&) = delete;
  DrawableText& operator=(const DrawableText&) = delete;

  // The limits for a font height (lfHeight), in UTF-16 units and lines.
  static UINT UnitsPerLine(int fontSize);
  static UINT MaxLines(int fontSize);
  static constexpr UINT kMaxUnits = 65536;

 private:
  const WCHAR* chars_ = nullptr;
  UINT length_ = 0;
  WCHAR* buffer_ = nullptr;  // from MainAllocator, when the text was cut
  bool usable_ = true;
};

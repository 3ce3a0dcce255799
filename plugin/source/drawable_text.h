// The part of a comment that can show in the largest image.
//
// The image is at most 8192 pixels on a side, but a comment can be a
// megabyte long, and laying out all of it (measure, glyph path, stroke,
// draw) would hold up the host's frame for nothing visible. So the renderer
// lays out, of every line, only what could still start inside 8192 pixels,
// and only as many lines as could start inside 8192 pixels, and never more
// than 1024 UTF-16 units in all: the texture is redrawn on every frame, and
// the outline's stroke costs about a quarter of a millisecond a glyph.
//
// Widths are lower bounds, in twentieths of an em, of an em that is itself a
// lower bound (half the cell of a positive font height): 16 for CJK, kana,
// Hangul, full-width forms and emoji, 1 for the narrow Unicode spaces, 0 for
// combining marks and invisible format characters, 3 for everything else.
// Lines are at least one such em high. Whatever is left out lies beyond the
// image's edge, unless a line's characters are narrower than their class's
// bound or the image would hold more than 1024 units (a full line of small
// print). Surrogate pairs are
// never split, and a line once full is dropped up to its end.
#pragma once

#include <stdint.h>

#include "host/OBSApi.h"

class DrawableText {
 public:
  // `text` must outlive this object when nothing needs to be cut.
  DrawableText(const String& text, int fontSize);
  ~DrawableText();

  // The units to lay out; Chars() is NUL-terminated after Length() units.
  const WCHAR* Chars() const { return chars_; }
  UINT Length() const { return length_; }
  bool WasCut() const { return buffer_ != nullptr; }
  // False when the text had to be cut and no storage could be had for the
  // cut copy; Chars() is then empty.
  bool Usable() const { return usable_; }

  DrawableText(const DrawableText&) = delete;
  DrawableText& operator=(const DrawableText&) = delete;

  // A character's smallest advance in twentieths of an em.
  static UINT AdvanceWeight(uint32_t codePoint);
  // The advance, in twentieths of an em, within which a character must start
  // to be kept, for a font height (lfHeight).
  static uint64_t LineBudget(int fontSize);
  static UINT MaxLines(int fontSize);
  static constexpr UINT kMaxUnits = 1024;

 private:
  const WCHAR* chars_ = nullptr;
  UINT length_ = 0;
  WCHAR* buffer_ = nullptr;  // from MainAllocator, when the text was cut
  bool usable_ = true;
};

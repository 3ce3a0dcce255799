// Laying text out the way GDI+ does for the flat API's string calls: from the
// top-left corner of the layout rectangle, "\n" starting a new line, wrapping
// only where a width is given and the text is wider than it. Lines are the
// font's line spacing apart, whatever faces their glyphs fall back to, with
// the first baseline the font's cell ascent below the top (the rule is in
// font_catalog.h). Measuring,
// drawing and glyph paths all use the same layouts, so text measured and
// then drawn in the measured box neither wraps nor moves.
//
// Layouts are cached (the host draws the same text every frame). Everything
// here must run under TextStackLock(); layouts returned stay valid until the
// lock is released.
#pragma once

#include <gdiplus.h>
#include <pango/pangocairo.h>

#include <string>

#include "font_catalog.h"

namespace gdiplus_layer {

struct TextStyle {
  FontKey font;
  bool underline = false;
  bool strikeout = false;
};

struct TextExtent {
  double width = 0;
  double height = 0;  // lines * line advance
  int lines = 0;
};

struct LaidOutText {
  PangoLayout* layout = nullptr;  // null for text with no characters
  uint64_t layoutId = 0;          // names this layout for the life of the process
  TextExtent extent;
  size_t unitsUsed = 0;  // UTF-16 units taken from the input
  double lineAdvance = 0;  // pixels from one line's top to the next one's
  double ascent = 0;       // pixels from a line's top to its baseline
};

// Calls `draw(line, x, baselineY)` for every line of a laid-out text whose
// layout rectangle starts at (x, y): x where the line starts, baselineY its
// baseline.
template <typename Draw>
void ForEachLine(const LaidOutText& text, double x, double y, Draw&& draw) {
  if (!text.layout) return;
  PangoLayoutIter* iter = pango_layout_get_iter(text.layout);
  int index = 0;
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    draw(pango_layout_iter_get_line_readonly(iter),
         x + static_cast<double>(logical.x) / PANGO_SCALE,
         y + text.ascent + index * text.lineAdvance);
    ++index;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
}

// Lays out `length` units (-1: up to NUL) of `text` for the rectangle and
// string-format flags given. Text so long that its extent would overflow the
// text stack's coordinates is cut (and logged).
LaidOutText LayOutText(const WCHAR* text, INT length, const TextStyle& style,
                       const Gdiplus::RectF& rect, INT formatFlags, bool antialias);

// Forgets every cached layout (takes TextStackLock() itself).
void DropCachedLayouts();

// The cache of layouts keeps at most this many bytes (estimated: Pango's
// own storage is not counted exactly).
constexpr size_t kLayoutCacheBytes = size_t{8} << 20;

// Bytes the cached layouts take, estimated (takes TextStackLock() itself).
size_t CachedLayoutBytes();

// Em sizes from this up draw as filled outlines: glyph images that large
// would cost memory without bound in the glyph cache.
constexpr float kLargestGlyphImageEm = 1024.0f;

}  // namespace gdiplus_layer

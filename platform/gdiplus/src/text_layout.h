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

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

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

// A glyph of the colour emoji face. Its place in the layout holds an empty
// glyph of the same advance (so Pango neither draws nor outlines it); the
// layer draws it as a picture (emoji_glyphs.h) with its origin rounded to
// a whole pixel.
struct ImageGlyph {
  uint32_t glyph = 0;
  float em = 0;
  double x = 0, baseline = 0;  // from the layout rectangle's top-left corner

  // The whole pixel its origin takes with the rectangle at (left, top).
  int X(double left) const { return static_cast<int>(std::lround(left + x)); }
  int Y(double top) const { return static_cast<int>(std::lround(top + baseline)); }
};

struct LaidOutText {
  PangoLayout* layout = nullptr;  // null for text with no characters
  const std::vector<ImageGlyph>* images = nullptr;  // null or empty: none
  bool decorated = false;         // underlined or struck out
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

// Calls `visit(run, glyph, x, y)` for every glyph of every line (runs one
// after another, each glyph at its run's start plus the widths before it
// plus its own offset, as Pango's renderer places them), the layout
// rectangle at (x, y); stops when `visit` returns false. Returns whether
// every glyph was visited.
template <typename Visit>
bool ForEachGlyph(const LaidOutText& text, double x, double y, Visit&& visit) {
  bool going = true;
  ForEachLine(text, x, y, [&](PangoLayoutLine* line, double lineX, double baseline) {
    int runX = 0;
    for (GSList* l = line->runs; l && going; l = l->next) {
      auto* run = static_cast<PangoGlyphItem*>(l->data);
      runX += run->start_x_offset;
      const double baseX = lineX + static_cast<double>(runX) / PANGO_SCALE;
      const double baseY = baseline - static_cast<double>(run->y_offset) / PANGO_SCALE;
      int position = 0;
      for (int i = 0; i < run->glyphs->num_glyphs && going; ++i) {
        PangoGlyphInfo& info = run->glyphs->glyphs[i];
        const double cx =
            baseX + static_cast<double>(position + info.geometry.x_offset) / PANGO_SCALE;
        const double cy = info.geometry.y_offset == 0
                              ? baseY
                              : baseY + static_cast<double>(info.geometry.y_offset) / PANGO_SCALE;
        going = visit(run, info, cx, cy);
        position += info.geometry.width;
      }
      runX += pango_glyph_string_get_width(run->glyphs) + run->end_x_offset;
    }
  });
  return going;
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

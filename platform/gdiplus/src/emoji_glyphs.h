// The colour emoji face's glyphs as pictures. Its glyphs are bitmaps in
// their own colours at one or a few sizes (the strikes), so they are drawn
// as images: scaled from the nearest strike to the em size with Cairo's
// good filter (area-averaged when made smaller, interpolated when made
// larger), placed with their origin on a whole pixel, never tinted by the
// brush but taking its alpha. Strokes of outlined text draw a glyph's shape
// grown by half the pen's width in every direction (a round pen), in the
// pen's colour; where growing it would hold up a frame (a pen far wider
// than usual), it is grown at a coarser scale, with a softer edge.
//
// Both kinds of picture are kept, keyed by glyph, em size and pen width,
// within kEmojiGlyphBytes, least recently used first out. Thread-safe (the
// face and the cache have a lock of their own, taken last).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace gdiplus_layer {

constexpr size_t kEmojiGlyphBytes = size_t{8} << 20;

// A glyph's ink relative to its origin, in whole pixels; empty when
// right <= left.
struct EmojiInk {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The ink of `glyph` at `em` pixels, and of its stroke with a pen of
// `penWidth` (0: no stroke).
EmojiInk EmojiGlyphInk(uint32_t glyph, float em, double penWidth = 0);

// Paints the glyph's colour picture with its origin at the whole pixel
// (x, y), at `alpha` (0 to 1), within the current clip and operator.
void PaintEmojiGlyph(cairo_t* cr, uint32_t glyph, float em, int x, int y, double alpha);

// Paints the current source through the glyph's shape grown by half of
// `penWidth`, origin at (x, y).
void MaskEmojiGlyphStroke(cairo_t* cr, uint32_t glyph, float em, int x, int y,
                          double penWidth);

void DropCachedEmojiGlyphs();
size_t CachedEmojiGlyphBytes();

}  // namespace gdiplus_layer

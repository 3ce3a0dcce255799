// The glyph outlines of laid-out text, for GdipAddPathString.
//
// Outlined comments are drawn on every frame, and a new one mostly repeats
// glyphs drawn before, so the united contours are kept per glyph (keyed by
// the font, which names face, size, style and emboldening, and the glyph)
// and a text's outline is put together from them, each moved to its
// glyph's place. Glyphs whose bounds meet are united again as one piece,
// so that no overlap between them is left empty by the alternate fill;
// the others are simply concatenated. Decorated text (underline,
// strikeout) and glyphs a font lacks are outlined whole, as Pango draws
// them. Whole text outlines are kept too, by layout and origin.
//
// Both caches are bounded in bytes (kGlyphOutlineBytes, kTextOutlineBytes).
#pragma once

#include <cstddef>

#include "outline_data.h"
#include "text_layout.h"

namespace gdiplus_layer {

constexpr size_t kGlyphOutlineBytes = size_t{16} << 20;
constexpr size_t kTextOutlineBytes = size_t{24} << 20;

// The outline of `text` with its layout rectangle at (x, y); null when out
// of memory. With the fast paths off, every text is outlined whole and
// nothing is kept. Under TextStackLock().
SharedOutline OutlineOfText(const LaidOutText& text, float x, float y);

// Forget every kept outline (take TextStackLock() themselves).
void DropCachedOutlines();
size_t CachedOutlineBytes();

}  // namespace gdiplus_layer

// Turning paths into pixels: stroking with a pen and filling with a brush.
// This is the one place where outlines are rasterised, so that a faster
// stroker can replace Cairo's here without any caller changing.
//
// The host draws the same outlined text on every frame, and Cairo's round-
// join stroke of a line of glyphs costs milliseconds. Each rasterised
// coverage (the shape alone, without colour) is therefore kept, keyed by
// the path's exact contents, pen, antialiasing and target size, and
// composited with the colour of the moment. The cache is bounded in bytes
// (kCoverageCacheBytes, masks and the outlines they were made from) and
// evicts the least recently drawn; a shape whose mask would be too large
// is rasterised straight onto the target.
#pragma once

#include <cairo.h>

#include <vector>

#include "objects.h"

namespace gdiplus_layer {

// Enough for the stroke and the fill of 48 outlined sources each showing
// 120 characters at 40 px (with the outlines they were made from), so that
// sources drawn in turn do not push each other out (where their whole
// pictures are not kept, see draw_target.h).
constexpr size_t kCoverageCacheBytes = size_t{48} << 20;

// The hash of a path's elements, for Path::hash. Elements must have the
// unused half of their headers zeroed.
uint64_t HashPathData(const std::vector<cairo_path_data_t>& data);

// The hash of an outline's elements and pictures, for Outline::hash.
uint64_t HashOutline(const Outline& outline);

// Strokes `path` on `cr` (already set up with operator and antialiasing)
// with the pen's colour, width in world units and line join.
void StrokePath(cairo_t* cr, const Path& path, const Pen& pen);

// Fills `path` on `cr` with `color` under the path's fill mode.
void FillPath(cairo_t* cr, const Path& path, Gdiplus::ARGB color);

// Forgets every cached coverage mask.
void DropCachedCoverage();

// Bytes the coverage cache holds.
size_t CachedCoverageBytes();

}  // namespace gdiplus_layer

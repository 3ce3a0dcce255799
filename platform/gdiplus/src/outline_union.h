// Glyph outlines without overlapping contours. Faces draw strokes as
// separate contours that overlap, and synthetic emboldening offsets each
// contour outward so that it crosses itself; under the alternate fill that
// outlined text uses, every overlap would be left empty. The contours are
// united under the nonzero rule instead, so that any fill of the result
// covers what the nonzero fill of the glyphs covers.
#pragma once

#include <cairo.h>

#include <vector>

#include "outline_data.h"

namespace gdiplus_layer {

// Appends to `out` the union of the closed contours of `flat` (a path of
// move-to, line-to and close-path elements, as cairo_copy_path_flat gives),
// as move-to, line-to and close-path elements with the unused half of each
// header zeroed. Returns false, leaving `out` as it was, when the contours
// cannot be united (out of memory).
bool UniteContours(const cairo_path_t& flat, std::vector<cairo_path_data_t>* out);

// The same union as integer contours (see outline_data.h).
bool UniteFlatPath(const cairo_path_t& flat, Contours* out);

// The union of placed contours (which may overlap one another), placed at
// (0, 0). False when out of memory.
bool UnitePlaced(const std::vector<PlacedContours>& pieces, Contours* out);

// Appends `contours` moved by (dx, dy) as path elements to `out` (may throw
// std::bad_alloc).
void AppendContours(const Contours& contours, int32_t dx, int32_t dy,
                    std::vector<cairo_path_data_t>* out);

}  // namespace gdiplus_layer

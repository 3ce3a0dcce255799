// The outlines that paths hold: flattened, closed contours without
// overlaps, both as Cairo path elements (what is stroked and filled) and,
// for text put together from glyphs, as the pieces they were put together
// from. Immutable once made, so that a path, the outline cache and the
// coverage cache can share one.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace gdiplus_layer {

// Integer coordinates are in 1/256 px: Cairo's own fixed point, so that a
// glyph outline moved by a whole number of those units is exactly what
// Cairo makes of the glyph at that place.
constexpr double kOutlineUnitsPerPixel = 256.0;

// Closed polygons that do not overlap one another.
struct Contours {
  std::vector<int32_t> xy;      // x and y of every point, contour after contour
  std::vector<uint32_t> sizes;  // the points of each contour
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // bounds of the points, when any

  bool Empty() const { return sizes.empty(); }
  size_t Bytes() const {
    return sizeof(*this) + xy.capacity() * sizeof(int32_t) + sizes.capacity() * sizeof(uint32_t);
  }
};

// Contours placed at (dx, dy), in 1/256 px.
struct PlacedContours {
  std::shared_ptr<const Contours> contours;
  int32_t dx = 0, dy = 0;
};

struct Outline {
  // Move-to, line-to and close-path elements with the unused half of each
  // header zeroed (so that equal outlines are equal bytes), world units.
  std::vector<cairo_path_data_t> data;
  uint64_t hash = 0;  // of `data`
  // Regions that do not overlap one another and whose union `data`
  // outlines; empty when the outline was not put together from pieces.
  std::vector<PlacedContours> pieces;

  size_t Bytes() const {
    return sizeof(*this) + data.capacity() * sizeof(cairo_path_data_t) +
           pieces.capacity() * sizeof(PlacedContours);
  }
};

using SharedOutline = std::shared_ptr<const Outline>;

}  // namespace gdiplus_layer

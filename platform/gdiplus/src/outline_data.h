// The outlines that paths hold: flattened, closed contours without
// overlaps, both as Cairo path elements (what is stroked and filled) and,
// for text put together from glyphs, as the pieces they were put together
// from. Immutable once made, so that a path, the outline cache and the
// coverage cache can share one.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A colour emoji glyph kept in a path as the picture it is (see
// emoji_glyphs.h): stroking draws its shape grown by the pen, filling draws
// its colours. Its origin is a whole pixel; its ink box is relative to it.
struct PlacedImage {
  uint32_t glyph = 0;
  float em = 0;
  int32_t x = 0, y = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Outline {
  // Move-to, line-to and close-path elements with the unused half of each
  // header zeroed (so that equal outlines are equal bytes), world units.
  std::vector<cairo_path_data_t> data;
  std::vector<PlacedImage> images;
  uint64_t hash = 0;  // of `data` and `images` (HashOutline)
  // Regions that do not overlap one another and whose union `data`
  // outlines; empty when the outline was not put together from pieces.
  std::vector<PlacedContours> pieces;

  bool Empty() const { return data.empty() && images.empty(); }
  size_t Bytes() const {
    return sizeof(*this) + data.capacity() * sizeof(cairo_path_data_t) +
           images.capacity() * sizeof(PlacedImage) + pieces.capacity() * sizeof(PlacedContours);
  }
};

// Outlines that draw the same: the same contours and pictures, exactly.
inline bool SameOutline(const Outline& a, const Outline& b) {
  if (&a == &b) return true;
  if (a.hash != b.hash || a.data.size() != b.data.size() || a.images.size() != b.images.size())
    return false;
  for (size_t i = 0; i < a.images.size(); ++i) {
    const PlacedImage &p = a.images[i], &q = b.images[i];
    if (p.glyph != q.glyph || p.em != q.em || p.x != q.x || p.y != q.y) return false;
  }
  // Emoji alone have no elements: memcmp must not see their null data.
  return a.data.empty() ||
         std::memcmp(a.data.data(), b.data.data(), a.data.size() * sizeof(cairo_path_data_t)) == 0;
}

using SharedOutline = std::shared_ptr<const Outline>;

}  // namespace gdiplus_layer

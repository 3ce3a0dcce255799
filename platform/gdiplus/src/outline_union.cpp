/*
 * Merges the overlapping contours of flattened glyph outlines into contours that do not overlap,
 * using the Clipper library on whole numbers of 1/256 px. A Cairo path is cut into closed
 * contours, united and packed with its bounds; already packed pieces skip the first step and are
 * shifted into place instead. A last step turns packed contours back into path elements. No state
 * is kept between calls. The uniting functions turn exceptions into false, while appending lets
 * them through.
 */
#include "outline_union.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace gdiplus_layer {
namespace {

// Rounds to the nearest unit, halves away from zero: 1.5 px becomes 384, and 0.001 px becomes 0.
ClipperLib::IntPoint ToPoint(const cairo_path_data_t& point) {
  return ClipperLib::IntPoint(
      static_cast<ClipperLib::cInt>(std::lround(point.point.x * kOutlineUnitsPerPixel)),
      static_cast<ClipperLib::cInt>(std::lround(point.point.y * kOutlineUnitsPerPixel)));
}

// `length` counts the header itself, so it is 2 for a move-to or line-to and 1 for a close-path.
void Append(std::vector<cairo_path_data_t>& out, cairo_path_data_type_t type, int length) {
  cairo_path_data_t header;
  std::memset(&header, 0, sizeof header);
  header.header.type = type;
  header.header.length = length;
  out.push_back(header);
}

// Dividing by 256 is exact in a double, so unit coordinates survive the trip back unchanged: 384
// gives 1.5.
void AppendPoint(std::vector<cairo_path_data_t>& out, double x, double y) {
  cairo_path_data_t point;
  point.point.x = x / kOutlineUnitsPerPixel;
  point.point.y = y / kOutlineUnitsPerPixel;
  out.push_back(point);
}

// The closed contours of a flattened path.
ClipperLib::Paths ContoursOf(const cairo_path_t& flat) {
  ClipperLib::Paths contours;
  ClipperLib::Path current;
  for (int i = 0; i < flat.num_data;) {
    const cairo_path_data_t& header = flat.data[i];
    // A length below 1 still advances by one element, otherwise the loop would never end.
    int length = header.header.length > 0 ? header.header.length : 1;
    switch (header.header.type) {
      case CAIRO_PATH_MOVE_TO:
        // A figure left open is taken as closed; fewer than three points enclose no area and are
        // dropped.
        if (current.size() >= 3) contours.push_back(current);
        current.clear();
        if (length > 1 && i + 1 < flat.num_data) current.push_back(ToPoint(flat.data[i + 1]));
        break;
      case CAIRO_PATH_LINE_TO:
        if (length > 1 && i + 1 < flat.num_data) current.push_back(ToPoint(flat.data[i + 1]));
        break;
      case CAIRO_PATH_CLOSE_PATH:
        if (current.size() >= 3) contours.push_back(current);
        // A figure drawn on after closing starts where the closed one did.
        if (!current.empty()) current = ClipperLib::Path{current.front()};
        break;
      case CAIRO_PATH_CURVE_TO:  // not in a flattened path
        break;
    }
    i += length;
  }
  if (current.size() >= 3) contours.push_back(current);
  return contours;
}

ClipperLib::Paths Union(const ClipperLib::Paths& contours) {
  ClipperLib::Paths united;
  if (contours.empty()) return united;
  ClipperLib::Clipper clipper;
  clipper.AddPaths(contours, ClipperLib::ptSubject, true);
  // Two overlapping contours of the same direction wind to 2 and stay filled; an inner contour of
  // the opposite direction winds to 0 and stays a hole.
  clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return united;
}

void ToContours(const ClipperLib::Paths& united, Contours* out) {
  Contours result;
  bool any = false;
  for (const ClipperLib::Path& contour : united) {
    if (contour.size() < 3) continue;
    result.sizes.push_back(static_cast<uint32_t>(contour.size()));
    for (const ClipperLib::IntPoint& p : contour) {
      const auto x = static_cast<int32_t>(p.X), y = static_cast<int32_t>(p.Y);
      result.xy.push_back(x);
      result.xy.push_back(y);
      // The first point seeds the bounds; starting from the default 0, points from 300 to 500
      // would report a left edge of 0.
      if (!any) {
        result.left = result.right = x;
        result.top = result.bottom = y;
        any = true;
      }
      result.left = std::min(result.left, x);
      result.right = std::max(result.right, x);
      result.top = std::min(result.top, y);
      result.bottom = std::max(result.bottom, y);
    }
  }
  // Contours::Bytes() counts capacity, so spare room would be charged as well.
  result.xy.shrink_to_fit();
  result.sizes.shrink_to_fit();
  *out = std::move(result);
}

}  // namespace

bool UniteContours(const cairo_path_t& flat, std::vector<cairo_path_data_t>* out) {
  try {
    Contours united;
    if (!UniteFlatPath(flat, &united)) return false;
    // Built aside, so a failure midway leaves `out` untouched.
    std::vector<cairo_path_data_t> result;
    AppendContours(united, 0, 0, &result);
    out->insert(out->end(), result.begin(), result.end());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool UniteFlatPath(const cairo_path_t& flat, Contours* out) {
  try {
    ToContours(Union(ContoursOf(flat)), out);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const ClipperLib::clipperException&) {
    return false;
  }
}

// Each piece must hold non-null contours. `at` runs on through all of a piece's contours, since
// their points lie end to end in `xy`.
bool UnitePlaced(const std::vector<PlacedContours>& pieces, Contours* out) {
  try {
    ClipperLib::Paths contours;
    for (const PlacedContours& piece : pieces) {
      const Contours& c = *piece.contours;
      size_t at = 0;
      for (uint32_t size : c.sizes) {
        ClipperLib::Path path;
        path.reserve(size);
        for (uint32_t k = 0; k < size; ++k, at += 2)
          path.emplace_back(static_cast<ClipperLib::cInt>(c.xy[at]) + piece.dx,
                            static_cast<ClipperLib::cInt>(c.xy[at + 1]) + piece.dy);
        contours.push_back(std::move(path));
      }
    }
    ToContours(Union(contours), out);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const ClipperLib::clipperException&) {
    return false;
  }
}

void AppendContours(const Contours& contours, int32_t dx, int32_t dy,
                    std::vector<cairo_path_data_t>* out) {
  // Every point takes two elements and every contour one close-path, so this is enough: a square
  // reserves 10 and uses 9.
  out->reserve(out->size() + contours.xy.size() + contours.sizes.size() * 2);
  size_t at = 0;
  for (uint32_t size : contours.sizes) {
    for (uint32_t k = 0; k < size; ++k, at += 2) {
      Append(*out, k == 0 ? CAIRO_PATH_MOVE_TO : CAIRO_PATH_LINE_TO, 2);
      // Added as doubles, so a large offset cannot overflow 32 bits.
      AppendPoint(*out, static_cast<double>(contours.xy[at]) + dx,
                  static_cast<double>(contours.xy[at + 1]) + dy);
    }
    Append(*out, CAIRO_PATH_CLOSE_PATH, 1);
  }
}

}  // namespace gdiplus_layer

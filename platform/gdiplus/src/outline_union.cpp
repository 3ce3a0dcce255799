#include "outline_union.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstring>
#include <new>

namespace gdiplus_layer {
namespace {

// Clipper works on integers: 1/256 px keeps the flattening's precision.
constexpr double kScale = 256.0;

ClipperLib::IntPoint ToPoint(const cairo_path_data_t& point) {
  return ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::lround(point.point.x * kScale)),
                              static_cast<ClipperLib::cInt>(std::lround(point.point.y * kScale)));
}

void Append(std::vector<cairo_path_data_t>& out, cairo_path_data_type_t type, int length) {
  cairo_path_data_t header;
  std::memset(&header, 0, sizeof header);
  header.header.type = type;
  header.header.length = length;
  out.push_back(header);
}

void AppendPoint(std::vector<cairo_path_data_t>& out, const ClipperLib::IntPoint& p) {
  cairo_path_data_t point;
  point.point.x = static_cast<double>(p.X) / kScale;
  point.point.y = static_cast<double>(p.Y) / kScale;
  out.push_back(point);
}

}  // namespace

bool UniteContours(const cairo_path_t& flat, std::vector<cairo_path_data_t>* out) {
  try {
    ClipperLib::Paths contours;
    ClipperLib::Path current;
    for (int i = 0; i < flat.num_data;) {
      const cairo_path_data_t& header = flat.data[i];
      int length = header.header.length > 0 ? header.header.length : 1;
      switch (header.header.type) {
        case CAIRO_PATH_MOVE_TO:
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

    ClipperLib::Paths united;
    if (!contours.empty()) {
      ClipperLib::Clipper clipper;
      clipper.AddPaths(contours, ClipperLib::ptSubject, true);
      clipper.Execute(ClipperLib::ctUnion, united, ClipperLib::pftNonZero,
                      ClipperLib::pftNonZero);
    }
    std::vector<cairo_path_data_t> result;
    for (const ClipperLib::Path& contour : united) {
      if (contour.size() < 3) continue;
      Append(result, CAIRO_PATH_MOVE_TO, 2);
      AppendPoint(result, contour.front());
      for (size_t k = 1; k < contour.size(); ++k) {
        Append(result, CAIRO_PATH_LINE_TO, 2);
        AppendPoint(result, contour[k]);
      }
      Append(result, CAIRO_PATH_CLOSE_PATH, 1);
    }
    out->insert(out->end(), result.begin(), result.end());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const ClipperLib::clipperException&) {
    return false;
  }
}

}  // namespace gdiplus_layer

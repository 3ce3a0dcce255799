#include "outline_stroke.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>
#include <list>
#include <mutex>
#include <vector>

#include "graphics.h"
#include "layer_state.h"

namespace gdiplus_layer {
namespace {

// A cached coverage mask larger than this is not kept (4 MiB of A8);
// such shapes are rasterised straight onto the target.
constexpr double kMaxCachedMaskPixels = 4.0 * 1024 * 1024;

constexpr double kMiterLimit = 10.0;

enum class Operation { Stroke, Fill };

struct Shape {
  Operation operation;
  double lineWidth = 0;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  cairo_fill_rule_t fillRule = CAIRO_FILL_RULE_WINDING;
  cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
};

struct CachedMask {
  Shape shape;
  SharedOutline outline;  // what was rasterised; shared with the path it came from
  int surfaceWidth = 0, surfaceHeight = 0;
  cairo_surface_t* mask = nullptr;  // A8, may be null for an empty shape
  int x = 0, y = 0;
  size_t bytes = 0;  // mask and outline together
};

bool SameShape(const Shape& a, const Shape& b) {
  return a.operation == b.operation && a.lineWidth == b.lineWidth && a.join == b.join &&
         a.fillRule == b.fillRule && a.antialias == b.antialias;
}

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
// Most recently drawn first.
std::list<CachedMask>& Cache() {
  static auto* cache = new std::list<CachedMask>;
  return *cache;
}
size_t& CachedBytes() {
  static size_t bytes = 0;
  return bytes;
}

bool SameOutline(const Outline& a, const Outline& b) {
  return &a == &b || (a.hash == b.hash && a.data.size() == b.data.size() &&
                      std::memcmp(a.data.data(), b.data.data(),
                                  a.data.size() * sizeof(cairo_path_data_t)) == 0);
}

void AppendPath(cairo_t* cr, const Path& path) {
  cairo_path_t cairoPath;
  cairoPath.status = CAIRO_STATUS_SUCCESS;
  cairoPath.data = const_cast<cairo_path_data_t*>(path.outline->data.data());
  cairoPath.num_data = static_cast<int>(path.outline->data.size());
  cairo_append_path(cr, &cairoPath);
}

void ApplyShape(cairo_t* cr, const Shape& shape) {
  cairo_set_antialias(cr, shape.antialias);
  if (shape.operation == Operation::Stroke) {
    cairo_set_line_width(cr, shape.lineWidth);
    cairo_set_line_join(cr, shape.join);
    cairo_set_miter_limit(cr, kMiterLimit);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  } else {
    cairo_set_fill_rule(cr, shape.fillRule);
  }
}

void Rasterise(cairo_t* cr, const Shape& shape) {
  if (shape.operation == Operation::Stroke)
    cairo_stroke(cr);
  else
    cairo_fill(cr);
}

// The coverage of `shape` over `path` on a surface of the target's size, as
// an A8 mask and its position; a new reference the caller releases. Null
// with *direct set when the shape is too large to keep. Under CacheMutex().
cairo_surface_t* CoverageFor(const Path& path, const Shape& shape, int surfaceWidth,
                             int surfaceHeight, int* x, int* y, bool* direct) {
  *direct = false;
  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    CachedMask& c = *it;
    if (SameShape(c.shape, shape) && c.surfaceWidth == surfaceWidth &&
        c.surfaceHeight == surfaceHeight && SameOutline(*c.outline, *path.outline)) {
      cache.splice(cache.begin(), cache, it);
      *x = c.x;
      *y = c.y;
      return c.mask ? cairo_surface_reference(c.mask) : nullptr;
    }
  }

  // Extents of the shape, cut to the target surface. Cairo's own stroke
  // extents cost nearly a second stroke; every point of a stroke lies
  // within half the pen's width of the path (a miter join within the miter
  // limit times that), and the path's extents hold its curves' control
  // points, so those grown by that much hold the shape.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* pcr = cairo_create(probe);
  AppendPath(pcr, path);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_path_extents(pcr, &x1, &y1, &x2, &y2);
  cairo_destroy(pcr);
  cairo_surface_destroy(probe);
  if (shape.operation == Operation::Stroke) {
    double reach =
        shape.lineWidth * 0.5 * (shape.join == CAIRO_LINE_JOIN_MITER ? kMiterLimit : 1.0);
    x1 -= reach;
    y1 -= reach;
    x2 += reach;
    y2 += reach;
  }
  int ix1 = static_cast<int>(std::max(0.0, std::floor(x1) - 1));
  int iy1 = static_cast<int>(std::max(0.0, std::floor(y1) - 1));
  int ix2 = static_cast<int>(std::min<double>(surfaceWidth, std::ceil(x2) + 1));
  int iy2 = static_cast<int>(std::min<double>(surfaceHeight, std::ceil(y2) + 1));

  cairo_surface_t* mask = nullptr;
  Count().masksRasterised++;
  if (ix2 > ix1 && iy2 > iy1) {
    if (static_cast<double>(ix2 - ix1) * (iy2 - iy1) > kMaxCachedMaskPixels) {
      *direct = true;
      return nullptr;
    }
    mask = cairo_image_surface_create(CAIRO_FORMAT_A8, ix2 - ix1, iy2 - iy1);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(mask);
      *direct = true;
      return nullptr;
    }
    cairo_t* mcr = cairo_create(mask);
    cairo_translate(mcr, -ix1, -iy1);
    ApplyShape(mcr, shape);
    AppendPath(mcr, path);
    cairo_set_source_rgba(mcr, 0, 0, 0, 1);
    Rasterise(mcr, shape);
    cairo_destroy(mcr);
    cairo_surface_flush(mask);
  }

  CachedMask entry;
  entry.shape = shape;
  entry.outline = path.outline;
  entry.surfaceWidth = surfaceWidth;
  entry.surfaceHeight = surfaceHeight;
  entry.mask = mask;
  entry.x = ix1;
  entry.y = iy1;
  // The outline counts here too, though the outline cache may hold it as
  // well: the bound then holds whatever either lets go.
  entry.bytes = sizeof(CachedMask) + 64 + path.outline->Bytes() +
                (mask ? static_cast<size_t>(cairo_image_surface_get_stride(mask)) *
                            static_cast<size_t>(cairo_image_surface_get_height(mask))
                      : 0);
  *x = ix1;
  *y = iy1;
  cairo_surface_t* result = mask ? cairo_surface_reference(mask) : nullptr;
  if (entry.bytes > kCoverageCacheBytes / 4) {
    // Drawn, not kept: one shape must not empty the cache of the others.
    if (mask) cairo_surface_destroy(mask);
    return result;
  }
  size_t& bytes = CachedBytes();
  while (!cache.empty() && bytes + entry.bytes > kCoverageCacheBytes) {
    if (cache.back().mask) cairo_surface_destroy(cache.back().mask);
    bytes -= cache.back().bytes;
    cache.pop_back();
  }
  try {
    cache.push_front(std::move(entry));
  } catch (const std::bad_alloc&) {
    if (mask) cairo_surface_destroy(mask);
    return result;
  }
  bytes += cache.front().bytes;
  return result;
}

void Draw(cairo_t* cr, const Path& path, const Shape& shape, Gdiplus::ARGB color) {
  if (path.Empty()) return;
  cairo_surface_t* target = cairo_get_target(cr);
  int width = cairo_image_surface_get_width(target);
  int height = cairo_image_surface_get_height(target);
  int x = 0, y = 0;
  bool direct = true;
  // Held while the kept mask is in use too: Cairo surfaces are not meant
  // to be read by two threads at once.
  std::lock_guard<std::mutex> guard(CacheMutex());
  cairo_surface_t* mask = nullptr;
  if (FastPathsEnabled()) mask = CoverageFor(path, shape, width, height, &x, &y, &direct);
  cairo_save(cr);
  SetSourceArgb(cr, color);
  if (direct) {
    cairo_new_path(cr);
    ApplyShape(cr, shape);
    AppendPath(cr, path);
    Rasterise(cr, shape);
  } else if (mask) {
    cairo_mask_surface(cr, mask, x, y);
    cairo_surface_destroy(mask);
  }
  cairo_restore(cr);
}

}  // namespace

uint64_t HashPathData(const std::vector<cairo_path_data_t>& data) {
  // Word-wise multiply-xorshift mixing: paths of a line of glyphs are tens
  // of kilobytes, hashed on every change.
  static_assert(sizeof(cairo_path_data_t) % sizeof(uint64_t) == 0, "element size");
  uint64_t h = 0x9E3779B97F4A7C15ull ^ data.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  size_t words = data.size() * sizeof(cairo_path_data_t) / sizeof(uint64_t);
  for (size_t i = 0; i < words; ++i) {
    uint64_t w;
    std::memcpy(&w, bytes + i * sizeof w, sizeof w);
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

void DropCachedCoverage() {
  std::lock_guard<std::mutex> guard(CacheMutex());
  auto& cache = Cache();
  for (CachedMask& c : cache)
    if (c.mask) cairo_surface_destroy(c.mask);
  cache.clear();
  CachedBytes() = 0;
}

size_t CachedCoverageBytes() {
  std::lock_guard<std::mutex> guard(CacheMutex());
  return CachedBytes();
}

void StrokePath(cairo_t* cr, const Path& path, const Pen& pen) {
  Shape shape;
  shape.operation = Operation::Stroke;
  // GDI+ never draws a pen thinner than one pixel.
  shape.lineWidth = pen.width < 1.0f ? 1.0 : static_cast<double>(pen.width);
  switch (pen.join) {
    case Gdiplus::LineJoinRound:
      shape.join = CAIRO_LINE_JOIN_ROUND;
      break;
    case Gdiplus::LineJoinBevel:
      shape.join = CAIRO_LINE_JOIN_BEVEL;
      break;
    default:
      shape.join = CAIRO_LINE_JOIN_MITER;
      break;
  }
  shape.antialias = cairo_get_antialias(cr);
  Draw(cr, path, shape, pen.color);
}

void FillPath(cairo_t* cr, const Path& path, Gdiplus::ARGB color) {
  Shape shape;
  shape.operation = Operation::Fill;
  shape.fillRule = path.fillMode == Gdiplus::FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                             : CAIRO_FILL_RULE_EVEN_ODD;
  shape.antialias = cairo_get_antialias(cr);
  Draw(cr, path, shape, color);
}

}  // namespace gdiplus_layer

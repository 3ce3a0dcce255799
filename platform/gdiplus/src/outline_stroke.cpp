#include "outline_stroke.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <new>
#include <mutex>
#include <vector>

#include "byte_bounded_cache.h"
#include "emoji_glyphs.h"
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

bool SameShape(const Shape& a, const Shape& b) {
  return a.operation == b.operation && a.lineWidth == b.lineWidth && a.join == b.join &&
         a.fillRule == b.fillRule && a.antialias == b.antialias;
}

struct MaskKey {
  Shape shape;
  SharedOutline outline;  // what was rasterised; shared with the path it came from
  int surfaceWidth = 0, surfaceHeight = 0;
  bool operator==(const MaskKey& o) const {
    return SameShape(shape, o.shape) && surfaceWidth == o.surfaceWidth &&
           surfaceHeight == o.surfaceHeight && SameOutline(*outline, *o.outline);
  }
};

struct MaskKeyHash {
  size_t operator()(const MaskKey& k) const {
    size_t h = static_cast<size_t>(k.outline->hash);
    auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<double>()(k.shape.lineWidth));
    mix(static_cast<size_t>(k.shape.operation) | static_cast<size_t>(k.shape.join) << 2 |
        static_cast<size_t>(k.shape.fillRule) << 4 | static_cast<size_t>(k.shape.antialias) << 6);
    mix(static_cast<size_t>(k.surfaceWidth) << 32 ^ static_cast<size_t>(k.surfaceHeight));
    return h;
  }
};

// An A8 coverage and where it goes on the target; no surface for a shape
// that covers nothing there.
struct CachedMask {
  cairo_surface_t* mask = nullptr;
  int x = 0, y = 0;
  CachedMask() = default;
  CachedMask(cairo_surface_t* m, int mx, int my) : mask(m), x(mx), y(my) {}
  CachedMask(CachedMask&& o) noexcept : mask(o.mask), x(o.x), y(o.y) { o.mask = nullptr; }
  CachedMask& operator=(CachedMask&& o) noexcept {
    std::swap(mask, o.mask);
    x = o.x;
    y = o.y;
    return *this;
  }
  ~CachedMask() {
    if (mask) cairo_surface_destroy(mask);
  }
};

std::mutex& CacheMutex() {
  static std::mutex m;
  return m;
}
// Most recently drawn first.
ByteBoundedCache<MaskKey, CachedMask, MaskKeyHash>& Cache() {
  static auto* cache = new ByteBoundedCache<MaskKey, CachedMask, MaskKeyHash>(kCoverageCacheBytes);
  return *cache;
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

// Rasterises the shape with the current source: the contours, and for a
// stroke the emoji pictures' grown shapes (a fill's pictures are drawn in
// their colours afterwards, see Draw).
void Rasterise(cairo_t* cr, const Path& path, const Shape& shape) {
  cairo_new_path(cr);
  ApplyShape(cr, shape);
  AppendPath(cr, path);
  if (shape.operation == Operation::Stroke) {
    cairo_stroke(cr);
    for (const PlacedImage& image : path.outline->images)
      MaskEmojiGlyphStroke(cr, image.glyph, image.em, image.x, image.y, shape.lineWidth);
  } else {
    cairo_fill(cr);
  }
}

// The coverage of `shape` over `path` on a surface of the target's size, as
// an A8 mask and its position; a new reference the caller releases. Null
// with *direct set when the shape is too large to keep. Under CacheMutex().
cairo_surface_t* CoverageFor(const Path& path, const Shape& shape, int surfaceWidth,
                             int surfaceHeight, int* x, int* y, bool* direct) {
  *direct = false;
  auto& cache = Cache();
  MaskKey key{shape, path.outline, surfaceWidth, surfaceHeight};
  if (CachedMask* hit = cache.Find(key)) {
    *x = hit->x;
    *y = hit->y;
    return hit->mask ? cairo_surface_reference(hit->mask) : nullptr;
  }

  // Extents of the shape, cut to the target surface. Cairo's own stroke
  // extents cost nearly a second stroke; every point of a stroke lies
  // within half the pen's width of the path (a miter join within the miter
  // limit times that), and the path's extents hold its curves' control
  // points, so those grown by that much hold the shape.
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool any = false;
  if (!path.outline->data.empty()) {
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* pcr = cairo_create(probe);
    AppendPath(pcr, path);
    cairo_path_extents(pcr, &x1, &y1, &x2, &y2);
    cairo_destroy(pcr);
    cairo_surface_destroy(probe);
    any = true;
  }
  double reach = 0;
  if (shape.operation == Operation::Stroke)
    reach = shape.lineWidth * 0.5 * (shape.join == CAIRO_LINE_JOIN_MITER ? kMiterLimit : 1.0);
  x1 -= reach;
  y1 -= reach;
  x2 += reach;
  y2 += reach;
  if (shape.operation == Operation::Stroke) {
    // A picture's grown shape: half the pen's width beyond its ink and a
    // pixel more for the round edge, more where it was grown coarser.
    for (const PlacedImage& image : path.outline->images) {
      const EmojiInk grown = EmojiGlyphInk(image.glyph, image.em, std::max(1.0, shape.lineWidth));
      if (grown.right <= grown.left || grown.bottom <= grown.top) continue;
      const double l = image.x + grown.left, t = image.y + grown.top;
      const double r = image.x + grown.right, b = image.y + grown.bottom;
      x1 = any ? std::min(x1, l) : l;
      y1 = any ? std::min(y1, t) : t;
      x2 = any ? std::max(x2, r) : r;
      y2 = any ? std::max(y2, b) : b;
      any = true;
    }
  }
  int ix1 = static_cast<int>(std::max(0.0, std::floor(x1) - 1));
  int iy1 = static_cast<int>(std::max(0.0, std::floor(y1) - 1));
  int ix2 = static_cast<int>(std::min<double>(surfaceWidth, std::ceil(x2) + 1));
  int iy2 = static_cast<int>(std::min<double>(surfaceHeight, std::ceil(y2) + 1));

  cairo_surface_t* mask = nullptr;
  Count().masksRasterised++;
  if (any && ix2 > ix1 && iy2 > iy1) {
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
    cairo_set_source_rgba(mcr, 0, 0, 0, 1);
    Rasterise(mcr, path, shape);
    cairo_destroy(mcr);
    cairo_surface_flush(mask);
  }

  *x = ix1;
  *y = iy1;
  cairo_surface_t* result = mask ? cairo_surface_reference(mask) : nullptr;
  // The outline counts here too, though the outline cache may hold it as
  // well: the bound then holds whatever either lets go.
  const size_t bytes = sizeof(CachedMask) + sizeof(MaskKey) + 64 + path.outline->Bytes() +
                       (mask ? static_cast<size_t>(cairo_image_surface_get_stride(mask)) *
                                   static_cast<size_t>(cairo_image_surface_get_height(mask))
                             : 0);
  CachedMask entry(mask, ix1, iy1);
  try {
    // Drawn, not kept, when it would take more than a quarter of the bound.
    cache.Insert(key, std::move(entry), bytes);
  } catch (const std::bad_alloc&) {
    // Used, not kept.
  }
  return result;
}

void Draw(cairo_t* cr, const Path& path, const Shape& shape, Gdiplus::ARGB color) {
  if (path.Empty()) return;
  cairo_surface_t* target = cairo_get_target(cr);
  int width = cairo_image_surface_get_width(target);
  int height = cairo_image_surface_get_height(target);
  int x = 0, y = 0;
  bool direct = true;
  {
    // Held while the kept mask is in use too: Cairo surfaces are not meant
    // to be read by two threads at once.
    std::lock_guard<std::mutex> guard(CacheMutex());
    cairo_surface_t* mask = nullptr;
    if (FastPathsEnabled()) mask = CoverageFor(path, shape, width, height, &x, &y, &direct);
    cairo_save(cr);
    SetSourceArgb(cr, color);
    if (direct) {
      Rasterise(cr, path, shape);
    } else if (mask) {
      cairo_mask_surface(cr, mask, x, y);
      cairo_surface_destroy(mask);
    }
    cairo_restore(cr);
  }
  // A fill draws the emoji in their own colours, at the brush's alpha.
  if (shape.operation == Operation::Fill) {
    for (const PlacedImage& image : path.outline->images)
      PaintEmojiGlyph(cr, image.glyph, image.em, image.x, image.y, (color >> 24) / 255.0);
  }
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

uint64_t HashOutline(const Outline& outline) {
  uint64_t h = HashPathData(outline.data);
  for (const PlacedImage& image : outline.images) {
    uint32_t em;
    std::memcpy(&em, &image.em, sizeof em);
    for (uint64_t v : {uint64_t{image.glyph}, uint64_t{em}, static_cast<uint64_t>(image.x),
                       static_cast<uint64_t>(image.y)}) {
      h = (h ^ v) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
  }
  return h;
}

void DropCachedCoverage() {
  std::lock_guard<std::mutex> guard(CacheMutex());
  Cache().Clear();
}

size_t CachedCoverageBytes() {
  std::lock_guard<std::mutex> guard(CacheMutex());
  return Cache().Bytes();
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

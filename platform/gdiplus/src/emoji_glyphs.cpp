#include "emoji_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "byte_bounded_cache.h"
#include "font_catalog.h"
#include "layer_state.h"

namespace gdiplus_layer {
namespace {

// A picture larger than this many pixels at its em size is kept at its
// strike's size and scaled as it is drawn (text that large is rare, and
// would take memory without bound).
constexpr double kMostScaledPixels = 1024.0 * 1024.0;

struct Picture {
  cairo_surface_t* surface = nullptr;  // ARGB32 colour or A8 shape; null: no ink
  double x = 0, y = 0;  // its top-left relative to the glyph origin, target pixels
  double scale = 1;     // target pixels per picture pixel

  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() {
    if (surface) cairo_surface_destroy(surface);
  }
  size_t Bytes() const {
    return sizeof(*this) + 64 +
           (surface ? static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                          static_cast<size_t>(cairo_image_surface_get_height(surface))
                    : 0);
  }
  EmojiInk Ink() const {
    EmojiInk ink;
    if (!surface) return ink;
    ink.left = static_cast<int>(std::floor(x));
    ink.top = static_cast<int>(std::floor(y));
    ink.right = static_cast<int>(std::ceil(x + cairo_image_surface_get_width(surface) * scale));
    ink.bottom = static_cast<int>(std::ceil(y + cairo_image_surface_get_height(surface) * scale));
    return ink;
  }
};
using SharedPicture = std::shared_ptr<const Picture>;

struct PictureKey {
  uint32_t glyph;
  float em;
  double penWidth;  // 0: the colour picture
  bool operator==(const PictureKey& o) const {
    return glyph == o.glyph && em == o.em && penWidth == o.penWidth;
  }
};
struct PictureKeyHash {
  size_t operator()(const PictureKey& k) const {
    return (std::hash<uint32_t>()(k.glyph) * 1000003u) ^ std::hash<float>()(k.em) ^
           (std::hash<double>()(k.penWidth) * 31u);
  }
};

struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  bool tried = false;
  ByteBoundedCache<PictureKey, SharedPicture, PictureKeyHash> cache{kEmojiGlyphBytes};
};

std::mutex& FaceMutex() {
  static auto* m = new std::mutex;
  return *m;
}
Face& TheFace() {
  static auto* face = new Face;
  return *face;
}

// Under FaceMutex(); `file` was looked up before it was taken.
FT_Face Open(Face& f, const std::string& file) {
  if (f.tried) return f.face;
  f.tried = true;
  if (file.empty()) return nullptr;
  if (FT_Init_FreeType(&f.library) != 0) {
    f.library = nullptr;
    LogLine("FreeType could not start: emoji are not drawn");
    return nullptr;
  }
  if (FT_New_Face(f.library, file.c_str(), 0, &f.face) != 0 || !FT_HAS_COLOR(f.face)) {
    if (f.face) FT_Done_Face(f.face);
    f.face = nullptr;
    LogLine("%s is not a colour face FreeType can read: emoji are not drawn", file.c_str());
  }
  return f.face;
}

void LogOnce(std::atomic<bool>& logged, const char* what, uint32_t glyph) {
  if (!logged.exchange(true)) LogLine("emoji glyph %u: %s; such glyphs draw nothing", glyph, what);
}

// The glyph's bitmap at the strike nearest above `em` (else the largest),
// as a premultiplied ARGB32 surface, its left and top bearings and the
// strike's pixels per em. Null surface: no ink.
cairo_surface_t* StrikeBitmap(FT_Face face, uint32_t glyph, float em, int* left, int* top,
                              double* ppem) {
  static std::atomic<bool> notColour{false}, unreadable{false};
  if (face->num_fixed_sizes > 0) {
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
      const double have = face->available_sizes[best].y_ppem / 64.0;
      const double size = face->available_sizes[i].y_ppem / 64.0;
      const bool better = have < em ? size > have : (size >= em && size < have);
      if (better) best = i;
    }
    if (FT_Select_Size(face, best) != 0) return nullptr;
  } else if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::min(em, 4096.0f))) != 0) {
    return nullptr;
  }
  if (FT_Load_Glyph(face, glyph, FT_LOAD_COLOR | FT_LOAD_RENDER) != 0) {
    LogOnce(unreadable, "FreeType could not load it", glyph);
    return nullptr;
  }
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.width == 0 || bitmap.rows == 0) return nullptr;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) {
    LogOnce(notColour, "not a colour bitmap", glyph);
    return nullptr;
  }
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // FreeType's BGRA is premultiplied, bytes B, G, R, A: Cairo's ARGB32 here.
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    const unsigned char* src = bitmap.pitch < 0
                                   ? bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1 - row) * pitch
                                   : bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch;
    std::memcpy(data + static_cast<ptrdiff_t>(row) * stride, src, bitmap.width * 4u);
  }
  cairo_surface_mark_dirty(surface);
  *left = face->glyph->bitmap_left;
  *top = face->glyph->bitmap_top;
  *ppem = face->size->metrics.y_ppem > 0 ? face->size->metrics.y_ppem : em;
  return surface;
}

// Copies `source` onto `target`, whose pixels it replaces, moved by (dx, dy)
// and scaled by `scale` with Cairo's good filter.
void CopyScaled(cairo_surface_t* source, cairo_surface_t* target, double dx, double dy,
                double scale) {
  cairo_t* cr = cairo_create(target);
  cairo_translate(cr, dx, dy);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
}

std::shared_ptr<Picture> ColourPicture(FT_Face face, uint32_t glyph, float em) {
  auto picture = std::make_shared<Picture>();
  int left = 0, top = 0;
  double ppem = em;
  cairo_surface_t* strike = StrikeBitmap(face, glyph, em, &left, &top, &ppem);
  if (!strike) return picture;
  const double s = em / ppem;
  const double fx = left * s, fy = -top * s;
  const double fw = cairo_image_surface_get_width(strike) * s;
  const double fh = cairo_image_surface_get_height(strike) * s;
  if (fw * fh > kMostScaledPixels || s == 1.0) {
    picture->surface = strike;
    picture->x = fx;
    picture->y = fy;
    picture->scale = s;
    return picture;
  }
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  const int iw = static_cast<int>(std::ceil(fx + fw)) - ix;
  const int ih = static_cast<int>(std::ceil(fy + fh)) - iy;
  cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
  if (cairo_surface_status(scaled) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(scaled);
    cairo_surface_destroy(strike);
    return picture;
  }
  CopyScaled(strike, scaled, fx - ix, fy - iy, s);
  cairo_surface_destroy(strike);
  picture->surface = scaled;
  picture->x = ix;
  picture->y = iy;
  return picture;
}

// Growing a picture takes about (its width) x (its height) x (the pen's
// area) steps, all on the drawing thread: a wide pen, or a wide pen on a
// large emoji, would hold up a frame for seconds. Past this many steps the
// shape is grown at a coarser scale and drawn scaled up, its rim's edge as
// soft as the scale is coarse (about 15 ms of work at the most).
constexpr double kMostGrowSteps = 32.0 * 1024 * 1024;

// The steps of growing a `w` x `h` picture by `radius` at 1/`coarse` of its
// scale.
double GrowSteps(int w, int h, double radius, double coarse) {
  const double reach = std::ceil(radius / coarse + 1.0);
  const double cells = (std::ceil(w / coarse) + 2 * reach) * (std::ceil(h / coarse) + 2 * reach);
  return cells * 3.15 * (radius / coarse + 1.0) * (radius / coarse + 1.0);
}

// The alpha of `src` (ARGB32) at 1/`coarse` of its size (areas averaged),
// padded by `reach` zero pixels on every side; its size in `w` and `h`.
// Empty when no memory could be had for the smaller copy.
std::vector<uint8_t> PaddedAlpha(cairo_surface_t* src, double coarse, int reach, int* w, int* h) {
  cairo_surface_t* alphaOf = src;
  if (coarse > 1.0) {
    *w = std::max(1, static_cast<int>(std::ceil(*w / coarse)));
    *h = std::max(1, static_cast<int>(std::ceil(*h / coarse)));
    alphaOf = cairo_image_surface_create(CAIRO_FORMAT_A8, *w, *h);
    if (cairo_surface_status(alphaOf) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(alphaOf);
      return {};
    }
    CopyScaled(src, alphaOf, 0, 0, 1.0 / coarse);
  }
  const int ow = *w + 2 * reach, oh = *h + 2 * reach;
  std::vector<uint8_t> alpha(static_cast<size_t>(ow) * oh, 0);
  const unsigned char* data = cairo_image_surface_get_data(alphaOf);
  const int stride = cairo_image_surface_get_stride(alphaOf);
  for (int y = 0; y < *h; ++y) {
    const unsigned char* row = data + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* dst = &alpha[static_cast<size_t>(y + reach) * ow + reach];
    if (alphaOf != src) {
      std::memcpy(dst, row, static_cast<size_t>(*w));
    } else {
      const auto* pixels = reinterpret_cast<const uint32_t*>(row);
      for (int x = 0; x < *w; ++x) dst[x] = static_cast<uint8_t>(pixels[x] >> 24);
    }
  }
  if (alphaOf != src) cairo_surface_destroy(alphaOf);
  return alpha;
}

// The alpha of `colour` grown by `radius` pixels of the picture: every
// pixel takes the largest alpha of the pixels around it, each weighted by
// how much of this pixel that pixel's square grown by the radius covers
// (a round pen's edge, anti-aliased). At a coarser scale when that would
// take more than kMostGrowSteps.
std::shared_ptr<Picture> GrownPicture(const Picture& colour, double radius) {
  auto picture = std::make_shared<Picture>();
  if (!colour.surface) return picture;
  cairo_surface_t* src = colour.surface;
  cairo_surface_flush(src);
  int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  double coarse = 1.0;
  while (GrowSteps(w, h, radius, coarse) > kMostGrowSteps) coarse *= 1.25;
  radius /= coarse;
  const int reach = static_cast<int>(std::ceil(radius + 1.0));
  // The source's alpha, padded by the reach on every side.
  const std::vector<uint8_t> alpha = PaddedAlpha(src, coarse, reach, &w, &h);
  if (alpha.empty()) return picture;
  const int ow = w + 2 * reach, oh = h + 2 * reach;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_A8, ow, oh);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return picture;
  }
  struct Offset {
    int dx, dy;
    unsigned weight;  // of 256
  };
  std::vector<Offset> offsets;
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      const double cover = std::min(1.0, radius + 1.0 - std::hypot(dx, dy));
      if (cover > 0) offsets.push_back({dx, dy, static_cast<unsigned>(std::lround(cover * 256))});
    }
  unsigned char* grown = cairo_image_surface_get_data(out);
  const int outStride = cairo_image_surface_get_stride(out);
  std::vector<uint8_t> best(static_cast<size_t>(ow), 0);
  for (int y = 0; y < oh; ++y) {
    std::fill(best.begin(), best.end(), 0);
    for (const Offset& o : offsets) {
      const int sy = y + o.dy;
      if (sy < 0 || sy >= oh) continue;
      const uint8_t* row = &alpha[static_cast<size_t>(sy) * ow];
      const int x0 = std::max(0, -o.dx), x1 = std::min(ow, ow - o.dx);
      for (int x = x0; x < x1; ++x) {
        const auto v = static_cast<uint8_t>((row[x + o.dx] * o.weight + 128) >> 8);
        if (v > best[x]) best[x] = v;
      }
    }
    std::memcpy(grown + static_cast<ptrdiff_t>(y) * outStride, best.data(), best.size());
  }
  cairo_surface_mark_dirty(out);
  picture->surface = out;
  picture->scale = colour.scale * coarse;
  picture->x = colour.x - reach * picture->scale;
  picture->y = colour.y - reach * picture->scale;
  return picture;
}

// The picture for the key, made and kept when missing. Under FaceMutex().
SharedPicture Find(Face& f, FT_Face face, uint32_t glyph, float em, double penWidth) {
  const PictureKey key{glyph, em, penWidth};
  if (SharedPicture* hit = f.cache.Find(key)) return *hit;
  SharedPicture made;
  try {
    if (penWidth <= 0) {
      made = ColourPicture(face, glyph, em);
    } else {
      SharedPicture colour = Find(f, face, glyph, em, 0);
      made = GrownPicture(*colour, std::max(1.0, penWidth) * 0.5 / colour->scale);
    }
    f.cache.Insert(key, made, made->Bytes() + sizeof(PictureKey));
  } catch (const std::bad_alloc&) {
    if (!made) made = std::make_shared<Picture>();
  }
  return made;
}

// Runs `use(picture)` under the face's lock.
template <typename Use>
void WithPicture(uint32_t glyph, float em, double penWidth, Use&& use) {
  if (!std::isfinite(em) || em <= 0) return;
  const std::string& file = EmojiFaceFile();  // takes the text stack's lock: before ours
  std::lock_guard<std::mutex> guard(FaceMutex());
  Face& f = TheFace();
  FT_Face face = Open(f, file);
  if (!face) return;
  SharedPicture picture = Find(f, face, glyph, em, penWidth);
  if (picture && picture->surface) use(*picture);
}

}  // namespace

EmojiInk EmojiGlyphInk(uint32_t glyph, float em, double penWidth) {
  EmojiInk ink;
  WithPicture(glyph, em, penWidth, [&](const Picture& p) { ink = p.Ink(); });
  return ink;
}

void PaintEmojiGlyph(cairo_t* cr, uint32_t glyph, float em, int x, int y, double alpha) {
  WithPicture(glyph, em, 0, [&](const Picture& p) {
    cairo_save(cr);
    cairo_translate(cr, x + p.x, y + p.y);
    if (p.scale != 1.0) cairo_scale(cr, p.scale, p.scale);
    cairo_set_source_surface(cr, p.surface, 0, 0);
    if (p.scale != 1.0) cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Only the picture's own rectangle, so that a copying operator leaves
    // the rest alone.
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(p.surface),
                    cairo_image_surface_get_height(p.surface));
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
  });
}

void MaskEmojiGlyphStroke(cairo_t* cr, uint32_t glyph, float em, int x, int y, double penWidth) {
  WithPicture(glyph, em, std::max(1.0, penWidth), [&](const Picture& p) {
    // Placed by the mask's own matrix: the source stays where it was set.
    cairo_pattern_t* mask = cairo_pattern_create_for_surface(p.surface);
    cairo_matrix_t placement;
    cairo_matrix_init_translate(&placement, x + p.x, y + p.y);
    if (p.scale != 1.0) {
      cairo_matrix_scale(&placement, p.scale, p.scale);
      cairo_pattern_set_filter(mask, CAIRO_FILTER_GOOD);
    }
    cairo_matrix_invert(&placement);
    cairo_pattern_set_matrix(mask, &placement);
    cairo_mask(cr, mask);
    cairo_pattern_destroy(mask);
  });
}

void DropCachedEmojiGlyphs() {
  std::lock_guard<std::mutex> guard(FaceMutex());
  TheFace().cache.Clear();
}

size_t CachedEmojiGlyphBytes() {
  std::lock_guard<std::mutex> guard(FaceMutex());
  return TheFace().cache.Bytes();
}

}  // namespace gdiplus_layer

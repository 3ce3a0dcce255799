#include "text_outline.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <numeric>
#include <vector>

#include "byte_bounded_cache.h"
#include "emoji_glyphs.h"
#include "layer_state.h"
#include "outline_stroke.h"
#include "outline_union.h"

namespace gdiplus_layer {
namespace {

// Glyphs further than this from the origin are left out, as Pango leaves
// out what falls outside the clip extents of the surface outlines are made
// on: beyond any bitmap (at most 32767 px a side), and a text far longer
// than any image then does not make a path of unbounded size.
constexpr double kReach = 65536.0;

// Where glyph outlines are collected; used under TextStackLock() only.
cairo_t* OutlineScratch() {
  static cairo_t* cr = [] {
    const cairo_rectangle_t reach = {-kReach, -kReach, 2 * kReach, 2 * kReach};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, &reach);
    cairo_t* c = cairo_create(surface);
    cairo_surface_destroy(surface);
    return c;
  }();
  return cr;
}

// The whole text's outline as Pango draws it, flattened at Cairo's own
// tolerance (0.1 px, the one it would fill the curves with anyway) and
// united.
std::shared_ptr<Outline> WholeOutline(const LaidOutText& text, float x, float y) {
  cairo_t* cr = OutlineScratch();
  cairo_new_path(cr);
  ForEachLine(text, x, y, [cr](PangoLayoutLine* line, double lineX, double baseline) {
    cairo_move_to(cr, lineX, baseline);
    pango_cairo_layout_line_path(cr, line);
  });
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  cairo_new_path(cr);
  std::shared_ptr<Outline> outline;
  try {
    if (flat->status == CAIRO_STATUS_SUCCESS) {
      outline = std::make_shared<Outline>();
      if (!UniteContours(*flat, &outline->data)) outline.reset();
    }
  } catch (const std::bad_alloc&) {
    outline.reset();
  }
  cairo_path_destroy(flat);
  return outline;
}

// A font with a reference held, so that its address names it while kept.
struct FontRef {
  PangoFont* font = nullptr;
  explicit FontRef(PangoFont* f) : font(f) { g_object_ref(font); }
  FontRef(const FontRef& o) : font(o.font) { g_object_ref(font); }
  FontRef& operator=(const FontRef&) = delete;
  ~FontRef() { g_object_unref(font); }
};

struct GlyphKey {
  FontRef font;
  PangoGlyph glyph;
  bool operator==(const GlyphKey& o) const { return font.font == o.font.font && glyph == o.glyph; }
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    return std::hash<const void*>()(k.font.font) * 31 + k.glyph;
  }
};

using GlyphCache = ByteBoundedCache<GlyphKey, std::shared_ptr<const Contours>, GlyphKeyHash>;
GlyphCache& Glyphs() {
  static auto* cache = new GlyphCache(kGlyphOutlineBytes);
  return *cache;
}

// The united contours of one glyph at the origin; null when out of memory.
std::shared_ptr<const Contours> GlyphContours(PangoFont* font, PangoGlyph glyph,
                                              cairo_scaled_font_t* scaledFont) {
  GlyphKey key{FontRef(font), glyph};
  GlyphCache& cache = Glyphs();
  if (auto* hit = cache.Find(key)) return *hit;
  Count().glyphOutlinesBuilt++;
  cairo_t* cr = OutlineScratch();
  cairo_new_path(cr);
  cairo_set_scaled_font(cr, scaledFont);
  cairo_glyph_t g = {glyph, 0.0, 0.0};
  cairo_glyph_path(cr, &g, 1);
  cairo_path_t* flat = cairo_copy_path_flat(cr);
  cairo_new_path(cr);
  std::shared_ptr<Contours> contours;
  try {
    if (flat->status == CAIRO_STATUS_SUCCESS) {
      contours = std::make_shared<Contours>();
      if (!UniteFlatPath(*flat, contours.get())) contours.reset();
    }
  } catch (const std::bad_alloc&) {
    contours.reset();
  }
  cairo_path_destroy(flat);
  if (!contours) return nullptr;
  try {
    cache.Insert(key, contours, contours->Bytes() + sizeof(GlyphKey) + 64);
  } catch (const std::bad_alloc&) {
    // Used, not kept.
  }
  return contours;
}

int32_t ToUnits(double pixels) {
  return static_cast<int32_t>(std::nearbyint(pixels * kOutlineUnitsPerPixel));
}

// The glyphs of `text` placed where Pango's renderer puts them. False when
// the text must be outlined whole.
bool PlaceGlyphs(const LaidOutText& text, float x, float y, std::vector<PlacedContours>* placed) {
  PangoFont* font = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
  return ForEachGlyph(text, x, y, [&](PangoGlyphItem* run, const PangoGlyphInfo& info, double cx,
                                      double cy) {
    if (info.glyph == PANGO_GLYPH_EMPTY) return true;
    if (run->item->analysis.font != font) {
      font = run->item->analysis.font;
      scaled = font ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
    }
    // Boxes for unknown glyphs are Pango's to draw.
    if (!scaled || cairo_scaled_font_status(scaled) != CAIRO_STATUS_SUCCESS ||
        (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG))
      return false;
    if (std::fabs(cx) >= kReach || std::fabs(cy) >= kReach) return true;
    std::shared_ptr<const Contours> contours = GlyphContours(font, info.glyph, scaled);
    if (!contours) return false;
    if (!contours->Empty()) placed->push_back({std::move(contours), ToUnits(cx), ToUnits(cy)});
    return true;
  });
}

// The text's emoji as pictures, origins on whole pixels (as DrawString puts
// them). False when out of memory.
bool PlaceImages(const LaidOutText& text, float x, float y, Outline* outline) {
  if (!text.images) return true;
  try {
    for (const ImageGlyph& image : *text.images) {
      const int px = image.X(x), py = image.Y(y);
      if (std::abs(px) >= kReach || std::abs(py) >= kReach) continue;
      const EmojiInk ink = EmojiGlyphInk(image.glyph, image.em);
      if (ink.right <= ink.left || ink.bottom <= ink.top) continue;
      outline->images.push_back(
          {image.glyph, image.em, px, py, ink.left, ink.top, ink.right, ink.bottom});
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

struct Box {
  int64_t left, top, right, bottom;
};

Box BoxOf(const PlacedContours& p) {
  return {static_cast<int64_t>(p.contours->left) + p.dx, static_cast<int64_t>(p.contours->top) + p.dy,
          static_cast<int64_t>(p.contours->right) + p.dx,
          static_cast<int64_t>(p.contours->bottom) + p.dy};
}

// Groups of placed glyphs whose bounds meet (closed boxes, so touching
// counts), as a group number for each.
std::vector<size_t> GroupsOf(const std::vector<PlacedContours>& placed) {
  const size_t n = placed.size();
  std::vector<size_t> parent(n);
  std::iota(parent.begin(), parent.end(), size_t{0});
  std::function<size_t(size_t)> root = [&](size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::vector<Box> boxes(n);
  for (size_t i = 0; i < n; ++i) boxes[i] = BoxOf(placed[i]);
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });
  std::vector<size_t> active;
  for (size_t i : order) {
    const Box& b = boxes[i];
    active.erase(std::remove_if(active.begin(), active.end(),
                                [&](size_t j) { return boxes[j].right < b.left; }),
                 active.end());
    for (size_t j : active)
      if (boxes[j].top <= b.bottom && b.top <= boxes[j].bottom) parent[root(j)] = root(i);
    active.push_back(i);
  }
  for (size_t i = 0; i < n; ++i) parent[i] = root(i);
  return parent;
}

// The text's outline from its glyphs' kept contours; null when it must be
// outlined whole or memory ran out.
std::shared_ptr<Outline> OutlineFromGlyphs(const LaidOutText& text, float x, float y) {
  try {
    std::vector<PlacedContours> placed;
    if (!PlaceGlyphs(text, x, y, &placed)) return nullptr;
    const std::vector<size_t> group = GroupsOf(placed);
    std::vector<std::vector<size_t>> members(placed.size());
    for (size_t i = 0; i < placed.size(); ++i) members[group[i]].push_back(i);
    auto outline = std::make_shared<Outline>();
    size_t points = 0;
    for (const PlacedContours& p : placed) points += p.contours->xy.size() / 2 + p.contours->sizes.size();
    outline->data.reserve(points * 2);
    for (size_t i = 0; i < placed.size(); ++i) {
      if (members[group[i]].front() != i) continue;  // a later member of a group
      const std::vector<size_t>& m = members[group[i]];
      if (m.size() == 1) {
        outline->pieces.push_back(placed[i]);
        AppendContours(*placed[i].contours, placed[i].dx, placed[i].dy, &outline->data);
        continue;
      }
      std::vector<PlacedContours> overlapping;
      for (size_t k : m) overlapping.push_back(placed[k]);
      auto united = std::make_shared<Contours>();
      if (!UnitePlaced(overlapping, united.get())) return nullptr;
      AppendContours(*united, 0, 0, &outline->data);
      outline->pieces.push_back({std::move(united), 0, 0});
    }
    return outline;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// With its pictures and its hash: the outline as paths keep it.
SharedOutline Finish(std::shared_ptr<Outline> outline, const LaidOutText& text, float x, float y) {
  if (!outline || !PlaceImages(text, x, y, outline.get())) return nullptr;
  outline->hash = HashOutline(*outline);
  return outline;
}

struct TextKey {
  uint64_t layoutId;
  float x, y;
  bool operator==(const TextKey& o) const { return layoutId == o.layoutId && x == o.x && y == o.y; }
};

struct TextKeyHash {
  size_t operator()(const TextKey& k) const {
    return std::hash<uint64_t>()(k.layoutId) ^ (std::hash<float>()(k.x) * 31) ^
           (std::hash<float>()(k.y) * 1009);
  }
};

using TextCache = ByteBoundedCache<TextKey, SharedOutline, TextKeyHash>;
TextCache& Texts() {
  static auto* cache = new TextCache(kTextOutlineBytes);
  return *cache;
}

}  // namespace

SharedOutline OutlineOfText(const LaidOutText& text, float x, float y) {
  if (!FastPathsEnabled()) {
    Count().outlinesBuilt++;
    return Finish(WholeOutline(text, x, y), text, x, y);
  }
  const TextKey key{text.layoutId, x, y};
  TextCache& cache = Texts();
  if (SharedOutline* hit = cache.Find(key)) return *hit;
  Count().outlinesBuilt++;
  std::shared_ptr<Outline> pieces = text.decorated ? nullptr : OutlineFromGlyphs(text, x, y);
  SharedOutline outline = Finish(pieces ? std::move(pieces) : WholeOutline(text, x, y), text, x, y);
  if (!outline) return nullptr;
  try {
    // The pieces' contours count here too, though a glyph's are shared with
    // the glyph cache: the bound then holds whatever either lets go.
    size_t bytes = outline->Bytes() + sizeof(TextKey) + 64;
    for (const PlacedContours& piece : outline->pieces) bytes += piece.contours->Bytes();
    cache.Insert(key, outline, bytes);
  } catch (const std::bad_alloc&) {
    // Used, not kept.
  }
  return outline;
}

void DropCachedOutlines() {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  Texts().Clear();
  Glyphs().Clear();
}

size_t CachedOutlineBytes() {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  return Texts().Bytes() + Glyphs().Bytes();
}

}  // namespace gdiplus_layer

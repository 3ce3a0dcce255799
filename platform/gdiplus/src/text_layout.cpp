#include "text_layout.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include <code_point_decoding.h>

#include "byte_bounded_cache.h"
#include "emoji_sequences.h"
#include "layer_state.h"
#include "utf16_text.h"

namespace gdiplus_layer {
namespace {

// Pango positions are int32 in 1/1024 px and Cairo's fixed point stops near
// 8M px: keep the worst-case extent of one layout well below both.
constexpr double kMaxExtentPixels = 1.0e6;

struct LayoutKey {
  std::string utf8;
  TextStyle style;
  int wrapWidth = -1;  // Pango units, -1: none
  bool antialias = true;

  bool operator==(const LayoutKey& o) const {
    return wrapWidth == o.wrapWidth && antialias == o.antialias &&
           style.underline == o.style.underline && style.strikeout == o.style.strikeout &&
           style.font == o.style.font && utf8 == o.utf8;
  }
};

struct LayoutKeyHash {
  size_t operator()(const LayoutKey& k) const {
    size_t h = std::hash<std::string>()(k.utf8);
    auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>()(k.style.font.family));
    mix(std::hash<float>()(k.style.font.emPixels));
    mix(static_cast<size_t>(k.style.font.bold) | static_cast<size_t>(k.style.font.italic) << 1 |
        static_cast<size_t>(k.style.underline) << 2 | static_cast<size_t>(k.style.strikeout) << 3 |
        static_cast<size_t>(k.antialias) << 4);
    mix(static_cast<size_t>(k.wrapWidth));
    return h;
  }
};

// A layout with its reference: the cache's values are moved, never copied.
struct LayoutRef {
  PangoLayout* layout = nullptr;
  LayoutRef() = default;
  explicit LayoutRef(PangoLayout* l) : layout(l) {}
  LayoutRef(LayoutRef&& o) noexcept : layout(o.layout) { o.layout = nullptr; }
  LayoutRef& operator=(LayoutRef&& o) noexcept {
    std::swap(layout, o.layout);
    return *this;
  }
  ~LayoutRef() {
    if (layout) g_object_unref(layout);
  }
};

struct CachedLayout {
  LayoutRef layout;
  TextExtent extent;
  uint64_t id;
  std::vector<ImageGlyph> images;
};

uint64_t nextLayoutId = 1;

// Most recently used first, bounded by an estimate of what Pango keeps for
// a layout (its text, attributes, items and glyphs: about 16 bytes for each
// byte of UTF-8, and a kilobyte besides). Every source of a scene measures
// and then draws one layout on each frame, so the bound holds thousands of
// comments' layouts, and the largest layouts are cut to what an image can
// show.

ByteBoundedCache<LayoutKey, CachedLayout, LayoutKeyHash>& Cache() {
  static auto* cache = new ByteBoundedCache<LayoutKey, CachedLayout, LayoutKeyHash>(kLayoutCacheBytes);
  return *cache;
}

size_t EstimatedBytes(const LayoutKey& key) { return 1024 + key.utf8.size() * 16 * 2; }

TextExtent ExtentOf(PangoLayout* layout, double lineAdvance) {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  TextExtent e;
  e.width = static_cast<double>(logical.width) / PANGO_SCALE;
  e.lines = pango_layout_get_line_count(layout);
  e.height = e.lines * lineAdvance;
  return e;
}

double LineAdvanceOf(const FontKey& font) {
  return MetricsOf(font.family, font.bold, font.italic).LineSpacingPerEm() * font.emPixels;
}

double AscentOf(const FontKey& font) {
  return MetricsOf(font.family, font.bold, font.italic).AscentPerEm() * font.emPixels;
}

// Emoji sequences go to the colour face, upright and of regular weight
// whatever the text's style (its bitmaps would be slanted and smeared
// otherwise); emoji characters that default to text presentation go to the
// text's faces and then to monochrome symbol faces, never to the colour one.
void AddEmojiFaces(PangoAttrList* attrs, const std::string& utf8, const FontKey& font) {
  const std::vector<EmojiSpan> spans = FindEmoji(utf8);
  if (spans.empty() || EmojiFaceFile().empty()) return;
  PangoFontDescription* colour = pango_font_description_new();
  pango_font_description_set_family(colour, kEmojiFamily);
  pango_font_description_set_weight(colour, PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(colour, PANGO_STYLE_NORMAL);
  PangoFontDescription* text = pango_font_description_new();
  const std::string families = std::string(pango_font_description_get_family(DescriptionFor(font))) +
                               "," + kTextSymbolFamilies;
  pango_font_description_set_family(text, families.c_str());
  for (const EmojiSpan& span : spans) {
    PangoAttribute* a = pango_attr_font_desc_new(span.colour ? colour : text);
    a->start_index = static_cast<guint>(span.start);
    a->end_index = static_cast<guint>(span.end);
    pango_attr_list_insert(attrs, a);
  }
  pango_font_description_free(colour);
  pango_font_description_free(text);
}

// Takes the colour face's glyphs out of the layout as pictures to draw,
// leaving empty glyphs of the same advance in their places.
std::vector<ImageGlyph> TakeImageGlyphs(PangoLayout* layout, const FontKey& font) {
  std::vector<ImageGlyph> images;
  LaidOutText text;
  text.layout = layout;
  text.ascent = AscentOf(font);
  text.lineAdvance = LineAdvanceOf(font);
  PangoFont* known = nullptr;
  bool knownIsEmoji = false;
  ForEachGlyph(text, 0, 0, [&](PangoGlyphItem* run, PangoGlyphInfo& info, double x, double y) {
    PangoFont* f = run->item->analysis.font;
    if (f != known) {
      known = f;
      knownIsEmoji = IsEmojiFont(f);
    }
    if (knownIsEmoji && info.glyph != PANGO_GLYPH_EMPTY && !(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
      images.push_back({info.glyph, font.emPixels, x, y});
      info.glyph = PANGO_GLYPH_EMPTY;
    }
    return true;
  });
  return images;
}

// A layout that was not kept (larger than the cache keeps): valid until
// the next one, under TextStackLock().
CachedLayout& Unkept() {
  static auto* unkept = new CachedLayout;
  return *unkept;
}

const CachedLayout& Lookup(LayoutKey&& key) {
  auto& cache = Cache();
  if (CachedLayout* hit = cache.Find(key)) {
    Count().layoutCacheHits++;
    return *hit;
  }
  Count().layoutsBuilt++;
  PangoLayout* layout = pango_layout_new(LayoutContext(key.antialias));
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_font_description(layout, DescriptionFor(key.style.font));
  PangoAttrList* attrs = pango_attr_list_new();
  if (key.style.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (key.style.strikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  AddEmojiFaces(attrs, key.utf8, key.style.font);
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  if (key.wrapWidth > 0) {
    pango_layout_set_width(layout, key.wrapWidth);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  pango_layout_set_text(layout, key.utf8.data(), static_cast<int>(key.utf8.size()));
  TextExtent extent = ExtentOf(layout, LineAdvanceOf(key.style.font));
  CachedLayout made{LayoutRef(layout), extent, nextLayoutId++,
                    TakeImageGlyphs(layout, key.style.font)};
  const size_t bytes = EstimatedBytes(key) + made.images.size() * sizeof(ImageGlyph);
  if (bytes <= cache.MaxBytes() / 4) {
    try {
      LayoutKey kept = key;
      cache.Insert(std::move(kept), std::move(made), bytes);
      return *cache.Find(key);
    } catch (const std::bad_alloc&) {
      // Out of memory: the layout went with the failed entry.
      Unkept() = CachedLayout{};
      return Unkept();
    }
  }
  // Drawn, not kept.
  Unkept() = std::move(made);
  return Unkept();
}

}  // namespace

void DropCachedLayouts() {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  Cache().Clear();
}

size_t CachedLayoutBytes() {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  return Cache().Bytes();
}

LaidOutText LayOutText(const WCHAR* text, INT length, const TextStyle& style,
                       const Gdiplus::RectF& rect, INT formatFlags, bool antialias) {
  LaidOutText out;
  size_t units = length < 0 ? Utf16Length(text) : static_cast<size_t>(length);
  out.unitsUsed = units;

  // Every unit is at most about two ems wide or one line high.
  double em = std::max(1.0f, style.font.emPixels);
  size_t budget = static_cast<size_t>(std::max(1.0, kMaxExtentPixels / (2.0 * em)));
  if (units > budget) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
      LogLine("text of %zu characters at %.0f px em cut to %zu characters", units, em, budget);
    units = budget;
    // Never split a surrogate pair.
    if (units > 0 && code_point_decoding::IsHighSurrogate(text[units - 1])) --units;
    out.unitsUsed = units;
  }

  bool keepTrailing = (formatFlags & Gdiplus::StringFormatFlagsMeasureTrailingSpaces) != 0;
  LayoutKey key;
  key.utf8 = Utf16ToUtf8(text, units, keepTrailing);
  bool anyCharacter = false;
  for (size_t i = 0; i < units && !anyCharacter; ++i) anyCharacter = text[i] != 0;
  if (!anyCharacter) return out;
  key.style = style;
  key.antialias = antialias;
  const FamilyMetrics& metrics = MetricsOf(style.font.family, style.font.bold, style.font.italic);
  out.lineAdvance = metrics.LineSpacingPerEm() * style.font.emPixels;
  out.ascent = metrics.AscentPerEm() * style.font.emPixels;

  bool mayWrap = rect.Width > 0 && !(formatFlags & Gdiplus::StringFormatFlagsNoWrap);
  std::string wrappedText;
  if (mayWrap) wrappedText = key.utf8;
  const CachedLayout& single = Lookup(std::move(key));
  out.layout = single.layout.layout;
  out.layoutId = single.id;
  out.extent = single.extent;
  out.images = &single.images;
  out.decorated = style.underline || style.strikeout;
  // Measured boxes are floats: a little slack keeps text drawn in its own
  // measured box on one line.
  if (mayWrap && single.extent.width > static_cast<double>(rect.Width) + 0.5) {
    LayoutKey wrapped;
    wrapped.utf8 = std::move(wrappedText);
    wrapped.style = style;
    wrapped.antialias = antialias;
    double w = std::min(static_cast<double>(rect.Width), kMaxExtentPixels);
    wrapped.wrapWidth = std::max(1, static_cast<int>(w * PANGO_SCALE));
    const CachedLayout& multi = Lookup(std::move(wrapped));
    out.layout = multi.layout.layout;
    out.layoutId = multi.id;
    out.extent = multi.extent;
    out.images = &multi.images;
  }
  return out;
}

}  // namespace gdiplus_layer

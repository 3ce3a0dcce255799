/*
 * Lays out text with Pango, paints it with Cairo into a premultiplied ARGB surface and converts
 * the result to straight alpha. The constructor prepares the font state and the conversion table,
 * so repeated renders reuse them and rebuild only the layout. Each render measures the text, picks
 * the surface size from that, clears, draws, flushes and then converts. The surface and the
 * straight-alpha buffer are replaced together when the size changes, so both match the stored
 * width and height.
 */
#include "reference_render.h"

#include <cmath>
#include <cstring>

namespace bench {
namespace {

// Exact round(c * 255 / a) for every (alpha, premultiplied channel) pair.
struct UnpremultiplyTable {
  uint8_t value[256][256];
  UnpremultiplyTable() {
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) {
        // Adding half the divisor before dividing rounds to nearest: a = 128, c = 64 gives (32640
        // + 128) / 256 = 128. Alpha 0 is kept out of the division, and pairs with c above a are
        // capped at 255.
        unsigned s = a == 0 ? 0 : (c * 510 + a) / (2 * a);
        value[a][c] = static_cast<uint8_t>(s > 255 ? 255 : s);
      }
  }
};

const UnpremultiplyTable& Table() {
  static const UnpremultiplyTable table;
  return table;
}

void ToStraight(const uint8_t* data, int stride, int width, int height, uint32_t* out) {
  const UnpremultiplyTable& t = Table();
  for (int y = 0; y < height; ++y) {
    // Source rows are stride bytes apart, while output rows are packed at exactly width pixels.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    uint32_t* dst = out + static_cast<ptrdiff_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      uint32_t p = row[x];
      uint32_t a = p >> 24;
      // At alpha 255 the premultiplied and straight values are equal, and alpha 0 has no colour to
      // recover, so neither needs the table.
      if (a == 0 || a == 255) {
        dst[x] = a == 0 ? 0 : p;
        continue;
      }
      const uint8_t* r = t.value[a];
      dst[x] = (a << 24) | (uint32_t(r[(p >> 16) & 0xFF]) << 16) |
               (uint32_t(r[(p >> 8) & 0xFF]) << 8) | r[p & 0xFF];
    }
  }
}

void SetSource(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

int EvenSide(double extent, int minimum) {
  // The small addend keeps an extent such as 99.99995 from truncating to 99. An extent of 87.6
  // with minimum 56 becomes 87, then 88; both final limits are even, so the result stays even.
  int side = static_cast<int>(extent + 0.0001);
  if (side < minimum) side = minimum;
  side += side % 2;
  if (side < 32) side = 32;
  if (side > 8192) side = 8192;
  return side;
}

}  // namespace

ReferenceRenderer::ReferenceRenderer(const ReferenceStyle& style) : style_(style) {
  fontMap_ = pango_cairo_font_map_new();
  context_ = pango_font_map_create_context(fontMap_);
  // Grey anti-aliasing without hinting, as the graphics layer draws.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);
  description_ = pango_font_description_new();
  pango_font_description_set_family(description_, style_.family.c_str());
  pango_font_description_set_absolute_size(description_, style_.emPixels * PANGO_SCALE);
  // Builds the table now, so that the first render does not bear its cost.
  Table();
}

ReferenceRenderer::~ReferenceRenderer() {
  if (surface_) cairo_surface_destroy(surface_);
  pango_font_description_free(description_);
  g_object_unref(context_);
  g_object_unref(fontMap_);
}

void ReferenceRenderer::EnsureSurface(int width, int height) {
  if (surface_ && width == width_ && height == height_) return;
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  width_ = width;
  height_ = height;
  straight_.assign(static_cast<size_t>(width) * height, 0);
}

void ReferenceRenderer::Render(const std::string& utf8) {
  PangoLayout* layout = pango_layout_new(context_);
  pango_layout_set_font_description(layout, description_);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double boxWidth = static_cast<double>(logical.width) / PANGO_SCALE + style_.outlineWidth;
  const double boxHeight =
      static_cast<double>(logical.height) / PANGO_SCALE + style_.outlineWidth;
  EnsureSurface(EvenSide(boxWidth, 0), EvenSide(boxHeight, style_.minimumHeight));

  cairo_t* cr = cairo_create(surface_);
  // The surface may still hold the previous picture; SOURCE overwrites it with transparency,
  // whereas OVER would leave it showing.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  SetSource(cr, style_.backgroundColor);
  cairo_rectangle(cr, 0, 0, boxWidth, boxHeight);
  cairo_fill(cr);
  if (style_.outlineWidth > 0) {
    // Half the stroke falls outside the glyph edge, so a width of 6 shifts the text by 3 within a
    // box enlarged by 6.
    cairo_move_to(cr, style_.outlineWidth * 0.5, style_.outlineWidth * 0.5);
    pango_cairo_layout_path(cr, layout);
    cairo_set_line_width(cr, style_.outlineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetSource(cr, style_.outlineColor);
    // Keeps the path for the fill, which then covers the inner half of the stroke.
    cairo_stroke_preserve(cr);
    SetSource(cr, style_.textColor);
    cairo_fill(cr);
  } else {
    SetSource(cr, style_.textColor);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
  }
  cairo_destroy(cr);
  g_object_unref(layout);
  // Pending drawing must reach the image memory before its bytes are read directly.
  cairo_surface_flush(surface_);
  ToStraight(cairo_image_surface_get_data(surface_), cairo_image_surface_get_stride(surface_),
             width_, height_, straight_.data());
}

}  // namespace bench

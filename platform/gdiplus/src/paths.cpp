// Paths: text outlines added with GdipAddPathString (the same glyphs and
// positions GdipDrawString draws for the same family, style and em size, as
// flattened contours without overlaps, see outline_union.h; never clipped
// to the layout rectangle, which would cut strokes),
// stroked with a pen or filled with a brush. Lines, curves and figures of
// their own are left out.
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics.h"
#include "layer_state.h"
#include "outline_stroke.h"
#include "outline_union.h"
#include "text_layout.h"

using namespace Gdiplus;
using namespace gdiplus_layer;

namespace {

// Where glyph outlines are collected; used under TextStackLock() only.
// Pango leaves out glyphs that fall outside the target's clip extents: the
// extents here reach far beyond any bitmap (at most 32767 px a side), so
// every glyph that can ever show is in the path, while a text far longer
// than any image does not make a path of unbounded size.
cairo_t* OutlineScratch() {
  static cairo_t* cr = [] {
    const cairo_rectangle_t reach = {-65536.0, -65536.0, 131072.0, 131072.0};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, &reach);
    cairo_t* c = cairo_create(surface);
    cairo_surface_destroy(surface);
    return c;
  }();
  return cr;
}

// The glyph outlines of one laid-out text at one origin. Every outlined
// source adds its own text at the same place on every frame, and an outline
// costs far more to make (flattened, united) than to find, so as many are
// kept as the layout cache keeps layouts (an outline is found by its
// layout's id), within a bound on their memory.
struct GlyphOutline {
  uint64_t layoutId = 0;
  float x = 0, y = 0;
  bool valid = false;
  std::vector<cairo_path_data_t> data;
  uint64_t hash = 0;
};

// Under TextStackLock() only.
const GlyphOutline& OutlineOf(const LaidOutText& text, float x, float y) {
  static auto* kept = new std::vector<GlyphOutline>;
  for (size_t i = 0; i < kept->size(); ++i) {
    GlyphOutline& o = (*kept)[i];
    if (o.layoutId == text.layoutId && o.x == x && o.y == y) {
      if (i != 0) std::rotate(kept->begin(), kept->begin() + i, kept->begin() + i + 1);
      return kept->front();
    }
  }
  Count().outlinesBuilt++;
  GlyphOutline o;
  o.layoutId = text.layoutId;
  o.x = x;
  o.y = y;
  cairo_t* cr = OutlineScratch();
  cairo_new_path(cr);
  ForEachLine(text, x, y, [cr](PangoLayoutLine* line, double lineX, double baseline) {
    cairo_move_to(cr, lineX, baseline);
    pango_cairo_layout_line_path(cr, line);
  });
  // Flattened at Cairo's own tolerance (0.1 px), the one it would fill the
  // curves with anyway, then united, so that the alternate fill leaves no
  // overlap empty.
  cairo_path_t* outline = cairo_copy_path_flat(cr);
  cairo_new_path(cr);
  if (outline->status == CAIRO_STATUS_SUCCESS && UniteContours(*outline, &o.data)) {
    o.hash = HashPathData(o.data);
    o.valid = true;
  } else {
    o.data.clear();
  }
  cairo_path_destroy(outline);
  if (!o.valid) {
    // Not kept: the next call tries again.
    static GlyphOutline* failed = new GlyphOutline;
    return *failed;
  }
  constexpr size_t kKeptOutlines = 48;
  constexpr size_t kKeptBytes = size_t{32} << 20;
  static size_t keptBytes = 0;
  const size_t bytes = o.data.size() * sizeof(cairo_path_data_t);
  while (!kept->empty() && (kept->size() >= kKeptOutlines || keptBytes + bytes > kKeptBytes)) {
    keptBytes -= kept->back().data.size() * sizeof(cairo_path_data_t);
    kept->pop_back();
  }
  keptBytes += bytes;
  kept->insert(kept->begin(), std::move(o));
  return kept->front();
}


}  // namespace

namespace Gdiplus {
namespace DllExports {

GpStatus WINGDIPAPI GdipCreatePath(GpFillMode fillMode, GpPath** path) {
  GDIPLUS_REQUIRE_STARTED();
  if (!path || (fillMode != FillModeAlternate && fillMode != FillModeWinding))
    return InvalidParameter;
  auto* p = new (std::nothrow) Path;
  if (!p) return OutOfMemory;
  p->fillMode = fillMode;
  Count().livePaths++;
  *path = p;
  return Ok;
}

GpStatus WINGDIPAPI GdipAddPathString(GpPath* path, GDIPCONST WCHAR* string, INT length,
                                      GDIPCONST GpFontFamily* family, INT style, REAL emSize,
                                      GDIPCONST RectF* layoutRect,
                                      GDIPCONST GpStringFormat* format) {
  GDIPLUS_REQUIRE_STARTED();
  Path* p = As<Path>(path);
  const FontFamily* f = As<FontFamily>(family);
  const StringFormat* sf = As<StringFormat>(format);
  if (!p || !string || !f || !layoutRect || length < -1) return InvalidParameter;
  if (format && !sf) return InvalidParameter;
  if (!std::isfinite(emSize) || emSize <= 0 || style < 0 || style > 15) return InvalidParameter;
  if (!std::isfinite(layoutRect->X) || !std::isfinite(layoutRect->Y) ||
      !std::isfinite(layoutRect->Width) || !std::isfinite(layoutRect->Height))
    return InvalidParameter;
  Count().addPathStringCalls++;

  TextStyle textStyle;
  textStyle.font.family = f->family;
  textStyle.font.emPixels = emSize > kMaxEmPixels ? kMaxEmPixels : emSize;
  textStyle.font.bold = (style & FontStyleBold) != 0;
  textStyle.font.italic = (style & FontStyleItalic) != 0;
  textStyle.underline = (style & FontStyleUnderline) != 0;
  textStyle.strikeout = (style & FontStyleStrikeout) != 0;

  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  LaidOutText text = LayOutText(string, length, textStyle, *layoutRect, sf ? sf->flags : 0, true);
  if (!text.layout) return Ok;
  if (std::fabs(layoutRect->X) > 1.0e6f || std::fabs(layoutRect->Y) > 1.0e6f) return Ok;
  const GlyphOutline& outline = OutlineOf(text, layoutRect->X, layoutRect->Y);
  if (!outline.valid) return OutOfMemory;
  try {
    if (p->data.empty()) {
      p->data = outline.data;
      p->hash = outline.hash;
    } else {
      p->data.insert(p->data.end(), outline.data.begin(), outline.data.end());
      p->hash = HashPathData(p->data);
    }
  } catch (const std::bad_alloc&) {
    return OutOfMemory;
  }
  return Ok;
}

GpStatus WINGDIPAPI GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  Pen* pn = As<Pen>(pen);
  Path* p = As<Path>(path);
  if (!g || !pn || !p) return InvalidParameter;
  Count().drawPathCalls++;
  if (!g->bitmap || p->data.empty()) return Ok;
  Status status;
  cairo_t* cr = g->BeginDrawing(&status);
  if (!cr) return status;
  g->target->NoteColour(pn->color);
  StrokePath(cr, *p, *pn);
  return Ok;
}

GpStatus WINGDIPAPI GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  SolidFill* b = As<SolidFill>(static_cast<GpSolidFill*>(brush));
  Path* p = As<Path>(path);
  if (!g || !b || !p) return InvalidParameter;
  Count().fillPathCalls++;
  if (!g->bitmap || p->data.empty()) return Ok;
  Status status;
  cairo_t* cr = g->BeginDrawing(&status);
  if (!cr) return status;
  g->target->NoteColour(b->color);
  gdiplus_layer::FillPath(cr, *p, b->color);
  return Ok;
}

GpStatus WINGDIPAPI GdipDeletePath(GpPath* path) {
  GDIPLUS_REQUIRE_STARTED();
  Path* p = As<Path>(path);
  if (!p) return InvalidParameter;
  delete p;
  Count().livePaths--;
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

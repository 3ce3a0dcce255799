// Paths: text outlines added with GdipAddPathString (the same glyphs and
// positions GdipDrawString draws for the same family, style and em size, as
// flattened contours without overlaps, see text_outline.h; never clipped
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
#include "text_layout.h"
#include "text_outline.h"

using namespace Gdiplus;
using namespace gdiplus_layer;

namespace {

// Puts off stroking or filling `path` on `g`'s bitmap (see DrawTarget):
// `kind` names the call, `parameters` its pen or brush (`size` bytes
// without padding), `draw` draws it on a context set up as BeginDrawing
// does. False when it must be drawn now.
template <typename Draw>
bool Defer(Graphics& g, const Path& path, char (&kind)[3], const void* parameters, size_t size,
           ARGB color, Draw draw) {
  try {
    DeferredDrawing d;
    const CompositingMode compositing = g.compositing;
    const bool antialias = g.ShapesAntialiased();
    kind[1] = static_cast<char>(compositing);
    kind[2] = static_cast<char>(antialias) | static_cast<char>(path.fillMode << 1);
    d.key.assign(kind, sizeof kind);
    d.key.append(static_cast<const char*>(parameters), size);
    d.outlines.push_back(path.outline);
    d.colour = color;
    Path copy;
    copy.fillMode = path.fillMode;
    copy.outline = path.outline;
    d.draw = [copy = std::move(copy), compositing, antialias, draw](cairo_t* cr) {
      PrepareContext(cr, compositing, antialias);
      draw(cr, copy);
    };
    return g.target->Defer(std::move(d));
  } catch (const std::bad_alloc&) {
    return false;
  }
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
  SharedOutline outline = OutlineOfText(text, layoutRect->X, layoutRect->Y);
  if (!outline) return OutOfMemory;
  if (p->Empty()) {
    p->outline = std::move(outline);
    return Ok;
  }
  try {
    // A second string may overlap the first: the sum is one outline, not
    // pieces that keep apart.
    auto joined = std::make_shared<Outline>();
    joined->data = p->outline->data;
    joined->data.insert(joined->data.end(), outline->data.begin(), outline->data.end());
    joined->images = p->outline->images;
    joined->images.insert(joined->images.end(), outline->images.begin(), outline->images.end());
    joined->hash = HashOutline(*joined);
    p->outline = std::move(joined);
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
  if (!g->bitmap || p->Empty()) return Ok;
  if (g->target && g->target->Deferring()) {
    const Pen pen = *pn;
    char kind[] = {'D', 0, 0};
    char parameters[sizeof pen.color + sizeof pen.width + sizeof pen.join];
    std::memcpy(parameters, &pen.color, sizeof pen.color);
    std::memcpy(parameters + sizeof pen.color, &pen.width, sizeof pen.width);
    std::memcpy(parameters + sizeof pen.color + sizeof pen.width, &pen.join, sizeof pen.join);
    if (Defer(*g, *p, kind, parameters, sizeof parameters, pen.color,
              [pen](cairo_t* cr, const Path& path) { StrokePath(cr, path, pen); }))
      return Ok;
  }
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
  if (!g->bitmap || p->Empty()) return Ok;
  if (g->target && g->target->Deferring()) {
    const ARGB color = b->color;
    char kind[] = {'F', 0, 0};
    if (Defer(*g, *p, kind, &color, sizeof color, color,
              [color](cairo_t* cr, const Path& path) { gdiplus_layer::FillPath(cr, path, color); }))
      return Ok;
  }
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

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
    joined->hash = HashPathData(joined->data);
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

// Measuring and drawing strings (see text_layout.h for how text is laid out).
#include <gdiplus.h>

#include <algorithm>
#include <cmath>

#include "graphics.h"
#include "layer_state.h"
#include "text_layout.h"

using namespace Gdiplus;
using namespace gdiplus_layer;

namespace {

bool FiniteRect(const RectF& r) {
  return std::isfinite(r.X) && std::isfinite(r.Y) && std::isfinite(r.Width) &&
         std::isfinite(r.Height);
}

TextStyle StyleOf(const Font& font) {
  TextStyle style;
  style.font = font.key;
  style.underline = font.underline;
  style.strikeout = font.strikeout;
  return style;
}

}  // namespace

namespace Gdiplus {
namespace DllExports {

GpStatus WINGDIPAPI GdipMeasureString(GpGraphics* graphics, GDIPCONST WCHAR* string, INT length,
                                      GDIPCONST GpFont* font, GDIPCONST RectF* layoutRect,
                                      GDIPCONST GpStringFormat* stringFormat,
                                      RectF* boundingBox, INT* codepointsFitted,
                                      INT* linesFilled) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  const Font* f = As<Font>(font);
  const StringFormat* format = As<StringFormat>(stringFormat);
  if (!g || !string || !f || !layoutRect || !boundingBox || length < -1) return InvalidParameter;
  if (stringFormat && !format) return InvalidParameter;
  if (!FiniteRect(*layoutRect)) return InvalidParameter;
  Count().measureStringCalls++;
  INT flags = format ? format->flags : 0;

  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  LaidOutText text = LayOutText(string, length, StyleOf(*f), *layoutRect, flags,
                                g->TextAntialiased());
  double height = text.extent.height;
  if (layoutRect->Height > 0) height = std::min(height, static_cast<double>(layoutRect->Height));
  *boundingBox = RectF(layoutRect->X, layoutRect->Y, static_cast<REAL>(text.extent.width),
                       static_cast<REAL>(height));
  if (codepointsFitted) *codepointsFitted = static_cast<INT>(text.unitsUsed);
  if (linesFilled) *linesFilled = text.extent.lines;
  return Ok;
}

GpStatus WINGDIPAPI GdipDrawString(GpGraphics* graphics, GDIPCONST WCHAR* string, INT length,
                                   GDIPCONST GpFont* font, GDIPCONST RectF* layoutRect,
                                   GDIPCONST GpStringFormat* stringFormat,
                                   GDIPCONST GpBrush* brush) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  const Font* f = As<Font>(font);
  const StringFormat* format = As<StringFormat>(stringFormat);
  const SolidFill* b = As<SolidFill>(static_cast<const GpSolidFill*>(brush));
  if (!g || !string || !f || !layoutRect || !b || length < -1) return InvalidParameter;
  if (stringFormat && !format) return InvalidParameter;
  if (!FiniteRect(*layoutRect)) return InvalidParameter;
  Count().drawStringCalls++;
  if (!g->bitmap) return Ok;
  INT flags = format ? format->flags : 0;

  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  LaidOutText text = LayOutText(string, length, StyleOf(*f), *layoutRect, flags,
                                g->TextAntialiased());
  if (!text.layout) return Ok;
  // Text that starts this far away cannot reach any surface the layer has.
  if (std::fabs(layoutRect->X) > 1.0e6f || std::fabs(layoutRect->Y) > 1.0e6f) return Ok;
  Status status;
  cairo_t* cr = g->BeginDrawing(&status);
  if (!cr) return status;
  cairo_save(cr);
  // GDI+ clips to the layout rectangle unless told not to; a side of 0 is
  // unbounded.
  bool clip = !(flags & StringFormatFlagsNoClip) && layoutRect->Width > 0 &&
              layoutRect->Height > 0;
  if (clip) {
    cairo_rectangle(cr, layoutRect->X, layoutRect->Y, layoutRect->Width, layoutRect->Height);
    cairo_clip(cr);
  }
  g->target->NoteColour(b->color);
  SetSourceArgb(cr, b->color);
  bool asOutlines = f->key.emPixels >= kLargestGlyphImageEm;
  if (asOutlines) {
    cairo_set_antialias(cr, g->TextAntialiased() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_new_path(cr);
  }
  ForEachLine(text, layoutRect->X, layoutRect->Y,
              [&](PangoLayoutLine* line, double x, double baseline) {
                cairo_move_to(cr, x, baseline);
                if (asOutlines)
                  pango_cairo_layout_line_path(cr, line);
                else
                  pango_cairo_show_layout_line(cr, line);
              });
  if (asOutlines) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

// Measuring and drawing strings (see text_layout.h for how text is laid out).
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "emoji_glyphs.h"
#include "graphics.h"
#include "layer_state.h"
#include "text_layout.h"
#include "utf16_text.h"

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

// Draws laid-out text on a context set up by BeginDrawing (or as it sets up).
void DrawLaidOut(cairo_t* cr, const LaidOutText& text, const TextStyle& style, const RectF& rect,
                 INT flags, bool textAntialiased, ARGB color) {
  // Text that starts this far away cannot reach any surface the layer has.
  if (std::fabs(rect.X) > 1.0e6f || std::fabs(rect.Y) > 1.0e6f) return;
  cairo_save(cr);
  // GDI+ clips to the layout rectangle unless told not to; a side of 0 is
  // unbounded.
  bool clip = !(flags & StringFormatFlagsNoClip) && rect.Width > 0 && rect.Height > 0;
  if (clip) {
    cairo_rectangle(cr, rect.X, rect.Y, rect.Width, rect.Height);
    cairo_clip(cr);
  }
  SetSourceArgb(cr, color);
  bool asOutlines = style.font.emPixels >= kLargestGlyphImageEm;
  if (asOutlines) {
    cairo_set_antialias(cr, textAntialiased ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_new_path(cr);
  }
  ForEachLine(text, rect.X, rect.Y, [&](PangoLayoutLine* line, double x, double baseline) {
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
  // Emoji in their own colours, at the brush's alpha.
  if (text.images)
    for (const ImageGlyph& image : *text.images)
      PaintEmojiGlyph(cr, image.glyph, image.em, image.X(rect.X), image.Y(rect.Y),
                      (color >> 24) / 255.0);
  cairo_restore(cr);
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
  const INT flags = format ? format->flags : 0;
  const TextStyle style = StyleOf(*f);
  const RectF rect = *layoutRect;
  const bool textAntialiased = g->TextAntialiased();
  const ARGB color = b->color;

  if (g->target && g->target->Deferring()) {
    try {
      const size_t units = length < 0 ? Utf16Length(string) : static_cast<size_t>(length);
      std::basic_string<WCHAR> copy(string, units);
      DeferredDrawing d;
      d.key = 'S';
      auto add = [&d](const void* bytes, size_t n) {
        d.key.append(static_cast<const char*>(bytes), n);
      };
      add(&units, sizeof units);
      add(copy.data(), units * sizeof(WCHAR));
      add(style.font.family.data(), style.font.family.size() + 1);
      add(&style.font.emPixels, sizeof style.font.emPixels);
      const CompositingMode compositing = g->compositing;
      const bool shapesAntialiased = g->ShapesAntialiased();
      const char settings[] = {style.font.bold, style.font.italic, style.underline,
                               style.strikeout, textAntialiased, shapesAntialiased,
                               static_cast<char>(compositing)};
      add(settings, sizeof settings);
      add(&rect, sizeof rect);
      add(&flags, sizeof flags);
      d.colour = color;
      d.draw = [copy = std::move(copy), style, rect, flags, textAntialiased, color, compositing,
                shapesAntialiased](cairo_t* cr) {
        std::lock_guard<std::recursive_mutex> guard(TextStackLock());
        LaidOutText text = LayOutText(copy.data(), static_cast<INT>(copy.size()), style, rect,
                                      flags, textAntialiased);
        if (!text.layout) return;
        PrepareContext(cr, compositing, shapesAntialiased);
        DrawLaidOut(cr, text, style, rect, flags, textAntialiased, color);
      };
      if (g->target->Defer(std::move(d))) return Ok;
    } catch (const std::bad_alloc&) {
      // Drawn now.
    }
  }

  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  LaidOutText text = LayOutText(string, length, style, rect, flags, textAntialiased);
  if (!text.layout) return Ok;
  // Text that starts this far away cannot reach any surface the layer has.
  if (std::fabs(rect.X) > 1.0e6f || std::fabs(rect.Y) > 1.0e6f) return Ok;
  Status status;
  cairo_t* cr = g->BeginDrawing(&status);
  if (!cr) return status;
  g->target->NoteColour(color);
  DrawLaidOut(cr, text, style, rect, flags, textAntialiased, color);
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

// Graphics contexts and their settings, clearing and rectangle fills.
#include "graphics.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "gdi_handles.h"
#include "layer_state.h"

using namespace Gdiplus;

namespace gdiplus_layer {

void SetSourceArgb(cairo_t* cr, ARGB argb) {
  // Cairo premultiplies the doubles it is given in 16 bits and keeps the top
  // 8: handing it colour = premultiplied / alpha reproduces the layer's own
  // rounding exactly.
  uint32_t pre = PremultiplyPixel(argb);
  // The alpha left after premultiplying divides each channel, which undoes Cairo's own
  // multiplication. If the pixel premultiplies to 0x80800000, a is 128, red goes in as 128/128 =
  // 1.0 and alpha as 128/255, about 0.502.
  unsigned a = pre >> 24;
  // Alpha 0 would make the divisions below divide by zero. Transparent black changes nothing under
  // the OVER operator, but under SOURCE it erases what the shape covers.
  if (a == 0) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    return;
  }
  double alpha = a / 255.0;
  cairo_set_source_rgba(cr, ((pre >> 16) & 0xFF) / static_cast<double>(a),
                        ((pre >> 8) & 0xFF) / static_cast<double>(a),
                        (pre & 0xFF) / static_cast<double>(a), alpha);
}

cairo_t* Graphics::BeginDrawing(Status* status) {
  *status = Ok;
  // Null with Ok tells the caller to report success without drawing; null with OutOfMemory is a
  // real failure. Callers therefore return the status whenever the context is null.
  if (!bitmap || !target) return nullptr;
  cairo_t* cr = target->Context();
  if (!cr) {
    *status = OutOfMemory;
    return nullptr;
  }
  // The setters only store their values, so the settings reach Cairo here, afresh for each drawing
  // call.
  PrepareContext(cr, compositing, ShapesAntialiased());
  return cr;
}

void PrepareContext(cairo_t* cr, CompositingMode compositing, bool shapesAntialiased) {
  cairo_set_operator(cr, compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE
                                                                   : CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, shapesAntialiased ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  // Clip, matrix and path outlive a drawing call on a Cairo context. Without these resets, the
  // clip or an unfinished path of an earlier drawing would leak into this one.
  cairo_reset_clip(cr);
  cairo_identity_matrix(cr);
  cairo_new_path(cr);
}

void Graphics::FlushAndDetach() {
  // The order matters: pending drawing is written while the target still exists, and the bitmap
  // pointer is cleared last because the list is reached through it. The call shortens the bitmap's
  // list, so do not call it while iterating over that list. A second call finds both pointers null
  // and does nothing.
  if (target) target->Flush();
  target.reset();
  if (bitmap) {
    auto& open = bitmap->graphics;
    open.erase(std::remove(open.begin(), open.end(), this), open.end());
  }
  bitmap = nullptr;
}

}  // namespace gdiplus_layer

using namespace gdiplus_layer;

namespace Gdiplus {
namespace DllExports {

GpStatus WINGDIPAPI GdipCreateFromHDC(HDC hdc, GpGraphics** graphics) {
  GDIPLUS_REQUIRE_STARTED();
  if (!hdc || !graphics || !IsLiveDeviceContext(hdc)) return InvalidParameter;
  // The device context is only checked, not stored. Bitmap and target stay null, which is what
  // makes this a measuring context.
  auto* g = new (std::nothrow) Graphics;
  if (!g) return OutOfMemory;
  Count().liveGraphics++;
  *graphics = g;
  return Ok;
}

GpStatus WINGDIPAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  GDIPLUS_REQUIRE_STARTED();
  Bitmap* b = As<Bitmap>(static_cast<GpBitmap*>(image));
  if (!b || !graphics) return InvalidParameter;
  auto* g = new (std::nothrow) Graphics;
  if (!g) return OutOfMemory;
  g->bitmap = b;
  g->target.reset(new (std::nothrow) DrawTarget(b));
  if (!g->target) {
    // A plain delete is enough here, as the context is not yet in the bitmap's list or in the live
    // count.
    delete g;
    return OutOfMemory;
  }
  // Contexts already open on this bitmap draw what they hold before the new one joins the list.
  for (Graphics* open : b->graphics)
    if (open->target) open->target->DrawNow();
  // The list holds plain pointers and does not own the contexts, so each has to take itself out
  // before it is freed.
  b->graphics.push_back(g);
  Count().liveGraphics++;
  *graphics = g;
  return Ok;
}

GpStatus WINGDIPAPI GdipDeleteGraphics(GpGraphics* graphics) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  if (!g) return InvalidParameter;
  // Detaching must come before the delete, or the bitmap's list would keep a pointer to freed
  // memory.
  g->FlushAndDetach();
  delete g;
  Count().liveGraphics--;
  return Ok;
}

GpStatus WINGDIPAPI GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint mode) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  if (!g || mode < TextRenderingHintSystemDefault || mode > TextRenderingHintClearTypeGridFit)
    return InvalidParameter;
  g->textHint = mode;
  return Ok;
}

GpStatus WINGDIPAPI GdipSetCompositingMode(GpGraphics* graphics, CompositingMode mode) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  if (!g || (mode != CompositingModeSourceOver && mode != CompositingModeSourceCopy))
    return InvalidParameter;
  g->compositing = mode;
  return Ok;
}

GpStatus WINGDIPAPI GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  // Every mode in the range is accepted, but ShapesAntialiased turns smoothing on for AntiAlias
  // and HighQuality alone.
  if (!g || mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias)
    return InvalidParameter;
  g->smoothing = mode;
  return Ok;
}

GpStatus WINGDIPAPI GdipGraphicsClear(GpGraphics* graphics, ARGB color) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  if (!g) return InvalidParameter;
  Count().clearCalls++;
  if (!g->bitmap || !g->target) return Ok;
  return g->target->Clear(color) ? Ok : OutOfMemory;
}

GpStatus WINGDIPAPI GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y,
                                      REAL width, REAL height) {
  GDIPLUS_REQUIRE_STARTED();
  Graphics* g = As<Graphics>(graphics);
  SolidFill* b = As<SolidFill>(static_cast<GpSolidFill*>(brush));
  if (!g || !b) return InvalidParameter;
  // This must come before the clamp: NaN fails every comparison, so it would pass both the size
  // test and the clamp and reach Cairo.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height))
    return InvalidParameter;
  Count().fillRectangleCalls++;
  if (width <= 0 || height <= 0) return Ok;
  // Far outside the surface is the same as its edge; keeps Cairo's fixed
  // point in range.
  auto clampCoord = [](double v) { return std::min(std::max(v, -1.0e5), 1.0e5); };
  const double x0 = clampCoord(x), y0 = clampCoord(y);
  // The edges are clamped, not the width, so a visible edge stays put. With x = -150000 and width
  // = 150100, the edges become -100000 and 100; a clamped width would have ended the fill at 0.
  const double x1 = clampCoord(static_cast<double>(x) + width);
  const double y1 = clampCoord(static_cast<double>(y) + height);
  const ARGB color = b->color;
  auto draw = [x0, y0, x1, y1, color](cairo_t* cr) {
    SetSourceArgb(cr, color);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
  };
  if (g->target && g->target->Deferring()) {
    DeferredDrawing d;
    // The leading letter keeps rectangle keys apart from the 'S' keys of strings. The colour is
    // not part of the key and travels in its own field.
    d.key = 'R';
    const CompositingMode compositing = g->compositing;
    const bool antialias = g->ShapesAntialiased();
    for (double v : {x0, y0, x1, y1}) d.key.append(reinterpret_cast<const char*>(&v), sizeof v);
    d.key += static_cast<char>(compositing);
    d.key += static_cast<char>(antialias);
    d.colour = color;
    // The deferred call may run after the settings have changed, so it carries its own copies and
    // prepares the context itself, as BeginDrawing is not involved on this path.
    d.draw = [draw, compositing, antialias](cairo_t* cr) {
      PrepareContext(cr, compositing, antialias);
      draw(cr);
    };
    // If the target declines, the fill is drawn at once below; draw was copied into the closure,
    // so it is still usable.
    if (g->target->Defer(std::move(d))) return Ok;
  }
  Status status;
  cairo_t* cr = g->BeginDrawing(&status);
  if (!cr) return status;
  g->target->NoteColour(color);
  draw(cr);
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

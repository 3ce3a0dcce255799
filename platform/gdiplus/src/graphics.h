// A graphics context: over a bitmap it draws into the bitmap's pixels; over
// a device context it measures only (drawing there succeeds and leaves no
// pixels, as the device context has no surface of its own).
#pragma once

#include <memory>

#include "draw_target.h"
#include "objects.h"

namespace gdiplus_layer {

struct Graphics : Gdiplus::GpGraphics, Tagged<Tag::Graphics> {
  Bitmap* bitmap = nullptr;  // null: measuring only
  std::unique_ptr<DrawTarget> target;
  Gdiplus::TextRenderingHint textHint = Gdiplus::TextRenderingHintSystemDefault;
  Gdiplus::CompositingMode compositing = Gdiplus::CompositingModeSourceOver;
  Gdiplus::SmoothingMode smoothing = Gdiplus::SmoothingModeDefault;

  bool TextAntialiased() const {
    return textHint != Gdiplus::TextRenderingHintSingleBitPerPixel &&
           textHint != Gdiplus::TextRenderingHintSingleBitPerPixelGridFit;
  }
  bool ShapesAntialiased() const {
    return smoothing == Gdiplus::SmoothingModeAntiAlias ||
           smoothing == Gdiplus::SmoothingModeHighQuality;
  }

  // The Cairo context to draw with, set up for this context's compositing
  // and shape smoothing; null for a measuring context (nothing to draw on)
  // or when memory ran out (`*status` says which).
  cairo_t* BeginDrawing(Gdiplus::Status* status);

  // Writes pending drawing into the bitmap; the bitmap going away first
  // detaches the context, which then draws nothing.
  void FlushAndDetach();
};

// Sets `cr` up as BeginDrawing does for these settings.
void PrepareContext(cairo_t* cr, Gdiplus::CompositingMode compositing, bool shapesAntialiased);

// Cairo source colour for a straight ARGB so that a fully covered pixel gets
// exactly PremultiplyPixel(argb).
void SetSourceArgb(cairo_t* cr, Gdiplus::ARGB argb);

}  // namespace gdiplus_layer

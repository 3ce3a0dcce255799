// The Cairo surface a bitmap's graphics context draws on. GDI+ bitmaps in
// 32bppARGB hold straight alpha; Cairo draws premultiplied. The target makes
// the premultiplied copy only when drawing needs the old pixels (a clear
// replaces them all, so the plug-in's clear-then-draw needs none), draws in
// the caller's own buffer where its layout allows, and converts back on
// Flush: exactly, leaving untouched pixels bit for bit as they were.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "objects.h"
#include "pixel_convert.h"

namespace gdiplus_layer {

class DrawTarget {
 public:
  explicit DrawTarget(Bitmap* bitmap) : bitmap_(bitmap) {}
  ~DrawTarget();
  DrawTarget(const DrawTarget&) = delete;
  DrawTarget& operator=(const DrawTarget&) = delete;

  // A context over the bitmap's current pixels; null when memory ran out.
  cairo_t* Context();
  // Replaces every pixel; false when memory ran out.
  bool Clear(uint32_t straightColour);
  // A straight colour that drawing is about to use (see ExactColours).
  void NoteColour(uint32_t straightColour) { colours_.Note(straightColour); }
  // Writes the drawing into the bitmap's buffer and lets the surface go.
  void Flush();

 private:
  enum class Mode { Unloaded, InPlace, Separate };
  bool CreateSurface(bool inPlace);
  void Release();

  Bitmap* bitmap_;
  Mode mode_ = Mode::Unloaded;
  bool cleared_ = false;  // every pixel was replaced since loading
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  ExactColours colours_;
};

}  // namespace gdiplus_layer

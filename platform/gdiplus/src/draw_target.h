// The Cairo surface a bitmap's graphics context draws on. GDI+ bitmaps in
// 32bppARGB hold straight alpha; Cairo draws premultiplied. The target makes
// the premultiplied copy only when drawing needs the old pixels (a clear
// replaces them all, so the plug-in's clear-then-draw needs none), draws in
// the caller's own buffer where its layout allows, and converts back on
// Flush: exactly, leaving untouched pixels bit for bit as they were.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objects.h"
#include "pixel_convert.h"

namespace gdiplus_layer {

// A drawing call put off until the target is flushed: what it draws, named
// exactly (`key` and the outlines it draws, compared by content), the
// colour it draws with, and how to draw it on a context set up as
// Graphics::BeginDrawing sets it up.
struct DeferredDrawing {
  std::string key;
  std::vector<SharedOutline> outlines;
  uint32_t colour = 0;
  std::function<void(cairo_t*)> draw;
};

// Bytes the finished pictures of bitmaps that were cleared and then drawn
// on may take (see DrawTarget).
constexpr size_t kPictureCacheBytes = size_t{64} << 20;

// A host redraws the same picture into a new bitmap on every frame. A
// bitmap that is cleared first and then only drawn on with calls that can
// be put off (rectangles, strings, paths) is therefore drawn at its flush:
// if the same size, clear colour and calls made a picture before, that
// picture (kept within kPictureCacheBytes, least recently used first out)
// is copied in instead of drawing and converting it again. Anything else,
// a bitmap with more than one context open, or the fast paths turned off,
// draws at once.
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
  // Whether drawing may be put off now.
  bool Deferring() const { return mode_ == Mode::Deferring; }
  // Puts the drawing off until the flush; false when it must be drawn now
  // (on the context that Context() then gives).
  bool Defer(DeferredDrawing&& drawing);
  // Draws what was put off now: another context is about to draw into the
  // same bitmap, so the order of their drawing must hold.
  void DrawNow() { DrawDeferred(); }
  // Writes the drawing into the bitmap's buffer and lets the surface go.
  void Flush();

 private:
  enum class Mode { Unloaded, Deferring, InPlace, Separate };
  bool CreateSurface(bool inPlace);
  bool ClearSurface(uint32_t straightColour);
  // Clears and draws what was put off; false when memory ran out.
  bool DrawDeferred();
  // Converts the drawing into the bitmap's buffer and lets the surface go.
  void WriteBack();
  void Release();

  Bitmap* bitmap_;
  Mode mode_ = Mode::Unloaded;
  bool cleared_ = false;  // every pixel was replaced since loading
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  ExactColours colours_;
  uint32_t clearColour_ = 0;
  std::vector<DeferredDrawing> deferred_;
};

// Forgets every kept picture; the bytes they take.
void DropCachedPictures();
size_t CachedPictureBytes();

}  // namespace gdiplus_layer

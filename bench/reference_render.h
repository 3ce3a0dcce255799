// The picture a live source shows, drawn the way a careful developer would
// write it by hand on Pango and Cairo: a fresh layout each time on a kept
// context and font map, measure, size the image as the source does, fill
// the background, draw (or, outlined, stroke the glyph path with round
// joins and fill it), convert to straight alpha. The yardstick the frame
// benchmarks are compared with.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ReferenceStyle {
  std::string family;  // resolved family name
  double emPixels = 0;
  uint32_t textColor = 0xFFFFFFFFu;     // straight ARGB
  uint32_t outlineColor = 0xFF000000u;  // straight ARGB
  uint32_t backgroundColor = 0;         // straight ARGB
  double outlineWidth = 0;              // 0: no outline
  int minimumHeight = 0;                // the font size
};

class ReferenceRenderer {
 public:
  explicit ReferenceRenderer(const ReferenceStyle& style);
  ~ReferenceRenderer();
  ReferenceRenderer(const ReferenceRenderer&) = delete;
  ReferenceRenderer& operator=(const ReferenceRenderer&) = delete;

  // Draws `utf8` into Pixels(): straight-alpha BGRA, Width() x Height().
  void Render(const std::string& utf8);

  const std::vector<uint32_t>& Pixels() const { return straight_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  void EnsureSurface(int width, int height);

  ReferenceStyle style_;
  PangoFontMap* fontMap_ = nullptr;
  PangoContext* context_ = nullptr;
  PangoFontDescription* description_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> straight_;
};

}  // namespace bench

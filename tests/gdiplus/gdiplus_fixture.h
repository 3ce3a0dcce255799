// Shared helpers of the graphics layer's tests: GDI+ started for the test,
// fonts by face name, and a caller-owned 32bppARGB buffer to render into.
#pragma once

#include <gdiplus.h>
#include <wingdi.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gdiplus_test {

// Starts GDI+ for as long as it lives.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  bool started() const { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

LOGFONTW MakeLogFont(const std::u16string& face, LONG height, LONG weight = 0, BYTE italic = 0,
                     BYTE underline = 0);

// A GDI+ font for a face, or null; the measuring DC is made and deleted here.
Gdiplus::GpFont* MakeFont(const std::u16string& face, LONG height, LONG weight = 0,
                          BYTE italic = 0, BYTE underline = 0);

// Measures with the plug-in's format (generic typographic copy, flags
// 0x804, word trimming) on a memory-DC context and an empty layout rect.
Gdiplus::RectF Measure(Gdiplus::GpFont* font, const std::u16string& text,
                       Gdiplus::Status* status = nullptr);

Gdiplus::GpStringFormat* MakePluginFormat();

// A straight-alpha pixel buffer, first row on top, stride width * 4.
struct Canvas {
  int width, height;
  std::vector<uint32_t> pixels;
  Canvas(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
  BYTE* bytes() { return reinterpret_cast<BYTE*>(pixels.data()); }
};

// Graphics over a bitmap over the canvas, with the plug-in's settings (anti-
// aliased text, source-over, anti-aliased shapes). DrawOn deletes both.
struct CanvasGraphics {
  Gdiplus::GpBitmap* bitmap = nullptr;
  Gdiplus::GpGraphics* graphics = nullptr;
  explicit CanvasGraphics(Canvas& canvas);
  ~CanvasGraphics();
  void Finish();  // deletes the graphics (writing the pixels) and the bitmap
};

// Draws text plainly (DrawString) or outlined (path stroked with a round-
// join pen, then filled) at `origin`.
void DrawText(Canvas& canvas, Gdiplus::GpFont* font, const std::u16string& text,
              Gdiplus::ARGB color, Gdiplus::RectF box, bool outline = false,
              Gdiplus::ARGB outlineColor = 0xFF000000, float outlineWidth = 4);

inline uint32_t Alpha(uint32_t p) { return p >> 24; }
inline uint32_t Red(uint32_t p) { return (p >> 16) & 0xFF; }
inline uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
inline uint32_t Blue(uint32_t p) { return p & 0xFF; }

int CountPixels(const Canvas& canvas, bool (*pred)(uint32_t));

}  // namespace gdiplus_test

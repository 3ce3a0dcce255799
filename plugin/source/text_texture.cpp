// Drawing a source's text into its texture with GDI+.
//
// One call builds every GDI and GDI+ object it needs and releases it again;
// only the texture outlives it. The pixels are 32-bit straight-alpha BGRA,
// top row first, rows of width * 4 bytes, drawn by GDI+ straight into a DIB
// section that the host then copies.
#include "source/text_texture.h"

#include <wingdi.h>

#include "source/drawable_text.h"
#include "source/gdi_holders.h"
#include "source/has_text.h"
#include "source/image_size.h"
#include "source/text_colors.h"
#include "source/text_format.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// Bytes of the LOGFONTA read back from the GDI font.
constexpr int kLogFontASize = 60;

void WarnOnFailure(CTSTR format, GpStatus status) {
  if (status != Ok) AppWarning(format, static_cast<unsigned>(status));
}

GpFont* CreateGdiplusFont(HDC dc, HFONT gdiFont) {
  // The face name goes through the ANSI code page on its way to GDI+, as the
  // 8-bit description is what is read back.
  LOGFONTA description = {};
  GpFont* font = nullptr;
  GpStatus status;
  if (GetObjectA(gdiFont, kLogFontASize, &description) != 0)
    status = GdipCreateFontFromLogfontA(dc, &description, &font);
  else
    status = GdipCreateFontFromDC(dc, &font);
  return status == Ok ? font : nullptr;
}

// Makes the GDI+ font from the GDI one into `font` and sizes the box to the
// text (enlarged for the outline); the box keeps its starting value when
// there is nothing to measure. The measuring context and its device
// context are gone when this returns.
void MeasureText(const TextTextureState& source, HFONT gdiFont, const DrawableText& text,
                 bool hasText, const GpStringFormat* format, Held<GpFont*>& font, RectF& box) {
  const Held<HDC> dc(CreateCompatibleDC(nullptr));
  font.Reset(CreateGdiplusFont(dc.get(), gdiFont));
  Held<GpGraphics*> measuring;
  GdipCreateFromHDC(dc.get(), measuring.out());
  GdipSetTextRenderingHint(measuring.get(), TextRenderingHintAntiAlias);
  if (!hasText) return;

  const RectF unlimited(0.0f, 0.0f, 0.0f, 0.0f);
  WarnOnFailure(TEXT("TextSource::UpdateTexture: Gdiplus::Graphics::MeasureString failed: %u"),
                GdipMeasureString(measuring.get(), text.Chars(), static_cast<INT>(text.Length()),
                                  font.get(), &unlimited, format, &box, nullptr, nullptr));
  if (source.useOutline) {
    box.Width += source.outlineSize;
    box.Height += source.outlineSize;
  }
}

// The image's pixels: a DIB section, on a memory device context of its own
// into which nothing is ever selected, and a GDI+ bitmap over the same
// memory, through which all drawing goes. The bitmap is released before the
// section and the section before its context, so what wraps the memory
// never outlives it.
class PixelBuffer {
 public:
  explicit PixelBuffer(const ImageSize& size) : dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = size.width;
    info.bmiHeader.biHeight = size.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dib_.Reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits_, nullptr, 0));
    if (!dib_ || !bits_) {
      AppWarning(TEXT("TextSource::UpdateTexture: CreateDIBSection failed for %dx%d"), size.width,
                 size.height);
      return;
    }
    const GpStatus status =
        GdipCreateBitmapFromScan0(size.width, size.height, size.width * 4, PixelFormat32bppARGB,
                                  static_cast<BYTE*>(bits_), bitmap_.out());
    if (status != Ok) {
      bitmap_.Reset();
      AppWarning(TEXT("TextSource::UpdateTexture: GdipCreateBitmapFromScan0 failed: %u"),
                 static_cast<unsigned>(status));
    }
  }

  // Null when the buffer or the bitmap could not be made.
  GpBitmap* Bitmap() const { return bitmap_.get(); }
  void* Bits() const { return bits_; }

 private:
  Held<HDC> dc_;
  Held<HBITMAP> dib_;
  void* bits_ = nullptr;
  Held<GpBitmap*> bitmap_;
};

// Clears the image; where the image reaches beyond the box only the box
// gets the background colour.
void PaintBackground(GpGraphics* surface, const ImageSize& size, const RectF& box,
                     ARGB background) {
  CTSTR clearFailed = TEXT("TextSource::UpdateTexture: Graphics::Clear failed: %u");
  if (static_cast<float>(size.width) > box.Width || static_cast<float>(size.height) > box.Height) {
    WarnOnFailure(clearFailed, GdipGraphicsClear(surface, 0));
    Held<GpSolidFill*> brush;
    GdipCreateSolidFill(background, brush.out());
    GdipFillRectangle(surface, brush.get(), box.X, box.Y, box.Width, box.Height);
  } else {
    WarnOnFailure(clearFailed, GdipGraphicsClear(surface, background));
  }
}

void DrawText(const TextTextureState& source, GpGraphics* surface, GpFont* font,
              const DrawableText& text, const GpStringFormat* format, GpBrush* textBrush,
              RectF box) {
  // Up to the terminating NUL, as the platform's own callers do; the
  // measurement above took the recorded length.
  if (source.useOutline) {
    box.X += source.outlineSize * 0.5f;
    box.Y += source.outlineSize * 0.5f;
    // Declared family first: the path is released before it.
    Held<GpFontFamily*> family;
    Held<GpPath*> path;
    GdipCreatePath(FillModeAlternate, path.out());
    GdipGetFamily(font, family.out());
    REAL emSize = 0.0f;
    GdipGetFontSize(font, &emSize);
    INT style = 0;
    GdipGetFontStyle(font, &style);
    GdipAddPathString(path.get(), text.Chars(), -1, family.get(), style, emSize, &box, format);
    DrawOutlinedPath(source, surface, path.get(), textBrush);
  } else {
    WarnOnFailure(TEXT("TextSource::UpdateTexture: Graphics::DrawString failed: %u"),
                  GdipDrawString(surface, text.Chars(), -1, font, &box, format, textBrush));
  }
}

// The background and the text, drawn into the buffer under `bitmap`. The
// drawing is complete when this returns: the text brush is released, then
// the surface, whose deletion flushes it into the buffer.
void DrawImage(const TextTextureState& source, GpBitmap* bitmap, const ImageSize& size,
               const RectF& box, GpFont* font, const DrawableText& text, bool hasText,
               const GpStringFormat* format) {
  Held<GpGraphics*> surface;
  GdipGetImageGraphicsContext(bitmap, surface.out());
  Held<GpSolidFill*> textBrush;
  GdipCreateSolidFill(ColorWithAlpha(OpacityAlpha(source.textOpacity), source.color),
                      textBrush.out());
  const ARGB background =
      ColorWithAlpha(hasText ? OpacityAlpha(source.backgroundOpacity) : 0u, source.backgroundColor);
  PaintBackground(surface.get(), size, box, background);

  GdipSetTextRenderingHint(surface.get(), TextRenderingHintAntiAlias);
  GdipSetCompositingMode(surface.get(), CompositingModeSourceOver);
  GdipSetSmoothingMode(surface.get(), SmoothingModeAntiAlias);
  if (hasText) DrawText(source, surface.get(), font, text, format, textBrush.get(), box);
}

// Replaces the texture's pixels at an unchanged size, else makes a texture
// of the new size. A texture the host could not make is asked for again at
// the next rendering, so one refusal does not leave the source blank.
void HandOverPixels(TextTextureState& source, const ImageSize& size, void* bits) {
  if (source.texture && size.width == source.textureWidth &&
      size.height == source.textureHeight) {
    source.texture->SetImage(bits, GS_IMAGEFORMAT_BGRA, static_cast<UINT>(size.width) * 4);
    return;
  }
  if (source.texture) {
    delete source.texture;
    source.texture = nullptr;
  }
  source.textureWidth = size.width;
  source.textureHeight = size.height;
  if (!GS) return;
  source.texture = GS->CreateTexture(static_cast<unsigned>(size.width),
                                     static_cast<unsigned>(size.height), GS_BGRA, bits, FALSE,
                                     FALSE);
  if (!source.texture)
    AppWarning(TEXT("TextSource::UpdateTexture: CreateTexture failed for %dx%d"), size.width,
               size.height);
}

}  // namespace

void UpdateTexture(TextTextureState& source, const String& text) {
  const bool hasText = HasText(text);
  // A huge comment is laid out only as far as an 8192-pixel image can show
  // it (see drawable_text.h), so it cannot hold up the host's frame.
  const DrawableText drawable(text, source.fontSize);
  if (!drawable.Usable()) {
    AppWarning(TEXT("TextSource::UpdateTexture: no storage for the text of %u characters"),
               text.Length());
    return;
  }

  RectF box(0.0f, 0.0f, 32.0f, 32.0f);
  Held<HFONT> gdiFont(CreateDisplayFont(source));
  if (!gdiFont) return;
  // Declared before the GDI+ font: released after it, last of all.
  const Held<GpStringFormat*> format(CreateTextFormat());
  Held<GpFont*> font;
  MeasureText(source, gdiFont.get(), drawable, hasText, format.get(), font, box);
  // GDI+ has a font of its own now.
  gdiFont.Reset();

  const ImageSize size = ImageSizeForBox(box, source.fontSize);
  const PixelBuffer buffer(size);
  // Without a buffer and a surface over it the old texture is kept.
  if (!buffer.Bitmap()) return;
  DrawImage(source, buffer.Bitmap(), size, box, font.get(), drawable, hasText, format.get());
  HandOverPixels(source, size, buffer.Bits());
}

void DrawOutlinedPath(const TextTextureState& source, GpGraphics* graphics, GpPath* path,
                      GpBrush* textBrush) {
  const unsigned alpha = OutlineAlpha(source.outlineOpacity, source.textOpacity);
  Held<GpPen*> pen;
  GdipCreatePen1(ColorWithAlpha(alpha, source.outlineColor), source.outlineSize, UnitWorld,
                 pen.out());
  GdipSetPenLineJoin(pen.get(), LineJoinRound);
  // Stroke first: the fill then covers the stroke's inner half.
  GdipDrawPath(graphics, pen.get(), path);
  GdipFillPath(graphics, textBrush, path);
}

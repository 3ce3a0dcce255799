// Drawing currentText into a source's texture with GDI+.
//
// One call builds every GDI and GDI+ object it needs and releases it again;
// only the texture outlives it. The pixels are 32-bit straight-alpha BGRA,
// top row first, rows of width * 4 bytes, drawn by GDI+ straight into a DIB
// section that the host then copies.
#include "source/text_texture.h"

#include <wingdi.h>

#include "shell/module_state.h"
#include "shell/plugin_lock.h"
#include "source/drawable_text.h"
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

// Sizes the box to the text (enlarged for the outline); the box keeps its
// starting value when there is nothing to measure.
void MeasureText(const TextTextureState& source, HFONT gdiFont, GpFont** font,
                 const DrawableText& text, bool hasText, const GpStringFormat* format,
                 RectF& box) {
  HDC dc = CreateCompatibleDC(nullptr);
  *font = CreateGdiplusFont(dc, gdiFont);
  GpGraphics* measuring = nullptr;
  GdipCreateFromHDC(dc, &measuring);
  GdipSetTextRenderingHint(measuring, TextRenderingHintAntiAlias);

  if (hasText) {
    const RectF unlimited(0.0f, 0.0f, 0.0f, 0.0f);
    WarnOnFailure(TEXT("TextSource::UpdateTexture: Gdiplus::Graphics::MeasureString failed: %u"),
                  GdipMeasureString(measuring, text.Chars(), static_cast<INT>(text.Length()),
                                    *font, &unlimited, format, &box, nullptr, nullptr));
    if (source.useOutline) {
      box.Width += source.outlineSize;
      box.Height += source.outlineSize;
    }
  }

  if (measuring) GdipDeleteGraphics(measuring);
  if (dc) DeleteDC(dc);
  DeleteObject(gdiFont);
}

// Clears the image; where the image reaches beyond the box only the box
// gets the background colour.
void PaintBackground(GpGraphics* surface, const ImageSize& size, const RectF& box,
                     ARGB background) {
  CTSTR clearFailed = TEXT("TextSource::UpdateTexture: Graphics::Clear failed: %u");
  if (static_cast<float>(size.width) > box.Width || static_cast<float>(size.height) > box.Height) {
    WarnOnFailure(clearFailed, GdipGraphicsClear(surface, 0));
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(background, &brush);
    GdipFillRectangle(surface, brush, box.X, box.Y, box.Width, box.Height);
    if (brush) GdipDeleteBrush(brush);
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
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    GpFontFamily* family = nullptr;
    GdipGetFamily(font, &family);
    REAL emSize = 0.0f;
    GdipGetFontSize(font, &emSize);
    INT style = 0;
    GdipGetFontStyle(font, &style);
    GdipAddPathString(path, text.Chars(), -1, family, style, emSize, &box, format);
    DrawOutlinedPath(source, surface, path, textBrush);
    if (path) GdipDeletePath(path);
    if (family) GdipDeleteFontFamily(family);
  } else {
    WarnOnFailure(TEXT("TextSource::UpdateTexture: Graphics::DrawString failed: %u"),
                  GdipDrawString(surface, text.Chars(), -1, font, &box, format, textBrush));
  }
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

void UpdateTexture(TextTextureState& source) {
  // currentText is shared with the window procedure: work on a copy, and
  // never hold the lock while drawing.
  String text;
  {
    PluginGuard guard(PluginLock());
    text = currentText;
  }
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
  HFONT gdiFont = CreateDisplayFont(source);
  if (!gdiFont) return;

  GpStringFormat* format = CreateTextFormat();
  GpFont* font = nullptr;
  MeasureText(source, gdiFont, &font, drawable, hasText, format, box);

  const ImageSize size = ImageSizeForBox(box, source.fontSize);

  // The pixel buffer. Nothing is ever selected into its device context.
  HDC bufferDc = CreateCompatibleDC(nullptr);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = size.width;
  info.bmiHeader.biHeight = size.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(bufferDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

  GpBitmap* bitmap = nullptr;
  if (!dib || !bits) {
    AppWarning(TEXT("TextSource::UpdateTexture: CreateDIBSection failed for %dx%d"), size.width,
               size.height);
  } else {
    const GpStatus status = GdipCreateBitmapFromScan0(size.width, size.height, size.width * 4,
                                                      PixelFormat32bppARGB,
                                                      static_cast<BYTE*>(bits), &bitmap);
    if (status != Ok) {
      bitmap = nullptr;
      AppWarning(TEXT("TextSource::UpdateTexture: GdipCreateBitmapFromScan0 failed: %u"),
                 static_cast<unsigned>(status));
    }
  }

  // Without a buffer and a surface over it the old texture is kept.
  if (bitmap) {
    GpGraphics* surface = nullptr;
    GdipGetImageGraphicsContext(bitmap, &surface);

    GpSolidFill* textBrush = nullptr;
    GdipCreateSolidFill(ColorWithAlpha(OpacityAlpha(source.textOpacity), source.color),
                        &textBrush);
    const ARGB background =
        ColorWithAlpha(hasText ? OpacityAlpha(source.backgroundOpacity) : 0u,
                       source.backgroundColor);
    PaintBackground(surface, size, box, background);

    GdipSetTextRenderingHint(surface, TextRenderingHintAntiAlias);
    GdipSetCompositingMode(surface, CompositingModeSourceOver);
    GdipSetSmoothingMode(surface, SmoothingModeAntiAlias);
    if (hasText) DrawText(source, surface, font, drawable, format, textBrush, box);

    if (textBrush) GdipDeleteBrush(textBrush);
    // Deleting the context completes the drawing into the buffer.
    if (surface) GdipDeleteGraphics(surface);

    HandOverPixels(source, size, bits);
    GdipDisposeImage(bitmap);
  }

  if (dib) DeleteObject(dib);
  if (bufferDc) DeleteDC(bufferDc);
  if (font) GdipDeleteFont(font);
  if (format) GdipDeleteStringFormat(format);
}

void DrawOutlinedPath(const TextTextureState& source, GpGraphics* graphics, GpPath* path,
                      GpBrush* textBrush) {
  const unsigned alpha = OutlineAlpha(source.outlineOpacity, source.textOpacity);
  GpPen* pen = nullptr;
  GdipCreatePen1(ColorWithAlpha(alpha, source.outlineColor), source.outlineSize, UnitWorld, &pen);
  GdipSetPenLineJoin(pen, LineJoinRound);
  // Stroke first: the fill then covers the stroke's inner half.
  GdipDrawPath(graphics, pen, path);
  GdipFillPath(graphics, textBrush, path);
  if (pen) GdipDeletePen(pen);
}

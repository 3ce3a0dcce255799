// Real renders into a caller's 32bppARGB buffer: straight alpha, the brush's
// colour, anti-aliased edges, per-glyph fallback, outlines outside the fill,
// exact clears and fills, and buffers left as they were where nothing drew.
#include <gdiplus_layer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

// gtest builds a new fixture for each test, so the session starts before the test body and ends
// after it. Objects a body creates are deleted inside that body, while the session still stands.
class RenderPixels : public ::testing::Test {
 protected:
  GdiplusSession session;
};

// Counts every pixel that is not fully transparent, faint edges included. The tests use it mostly
// as a lower bound, because a blank canvas would otherwise satisfy many of their other checks.
int Ink(const Canvas& c) {
  return CountPixels(c, [](uint32_t p) { return Alpha(p) > 0; });
}

TEST_F(RenderPixels, TextPixelsAreStraightAlphaInTheBrushColour) {
  GpFont* font = MakeFont(u"Arial", -40, FW_BOLD);
  ASSERT_NE(font, nullptr);
  // The half-transparent colour is the one that tells the two alpha forms apart. Premultiplied,
  // red 0xC8 at alpha 0x80 would be stored as 200 * 128 / 255 = 100 (0x64), while an opaque colour
  // is the same in both forms.
  for (ARGB color : {0xFFC83264u, 0x80C83264u}) {
    SCOPED_TRACE(color);
    Canvas canvas(240, 60);
    DrawText(canvas, font, u"Wide 弹幕", color, RectF(2, 2, 0, 0));
    unsigned brushAlpha = color >> 24;
    int full = 0, edge = 0;
    for (uint32_t p : canvas.pixels) {
      unsigned a = Alpha(p);
      if (a == 0) continue;
      // Coverage can only scale the brush's alpha down, so nothing drawn on the empty canvas may
      // be more opaque than the brush.
      ASSERT_LE(a, brushAlpha);
      if (a == brushAlpha) {
        ++full;
        EXPECT_EQ(p, color) << "a fully covered pixel is the brush colour, not premultiplied";
      } else {
        ++edge;
        // Straight colour survives anti-aliasing up to the rounding of the
        // premultiplied channel and alpha Cairo keeps (half a unit each).
        auto tolerance = [a](int channel) { return (channel + 255) / (2 * int(a)) + 1; };
        // The allowance shrinks as alpha grows. For red (200) it is 455 / 20 + 1 = 23 at alpha 10,
        // but 455 / 200 + 1 = 3 at alpha 100, in integer division.
        EXPECT_NEAR(int(Red(p)), 0xC8, tolerance(0xC8));
        EXPECT_NEAR(int(Green(p)), 0x32, tolerance(0x32));
        EXPECT_NEAR(int(Blue(p)), 0x64, tolerance(0x64));
      }
    }
    // Both kinds of pixel must really occur, since the checks in the loop pass without looking at
    // anything when the canvas is empty.
    EXPECT_GT(full, 300);
    EXPECT_GT(edge, 100) << "grey-scale anti-aliased edges";
  }
  GdipDeleteFont(font);
}

TEST_F(RenderPixels, AliasedTextHintLeavesNoPartialPixels) {
  GpFont* font = MakeFont(u"Arial", -30);
  Canvas canvas(160, 40);
  {
    // There is no Finish call here: the inner scope ends the context before the canvas is read.
    CanvasGraphics cg(canvas);
    GdipSetTextRenderingHint(cg.graphics, TextRenderingHintSingleBitPerPixel);
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(0xFFFFFFFF, &brush);
    RectF at(0, 0, 0, 0);
    EXPECT_EQ(GdipDrawString(cg.graphics, u"Sample", -1, font, &at, nullptr, brush), Ok);
    GdipDeleteBrush(brush);
  }
  // Without ink the next check would hold trivially, as an empty canvas has no partial pixels
  // either.
  EXPECT_GT(Ink(canvas), 100);
  EXPECT_EQ(CountPixels(canvas, [](uint32_t p) { return Alpha(p) > 0 && Alpha(p) < 255; }), 0);
  GdipDeleteFont(font);
}

// Turns the ascent from the family's design units into the unit of the font's size. With size 40,
// em 1000 and ascent 900 it gives 40 * 900 / 1000 = 36. It reads the regular style's metrics
// whatever the font's style, and returns 0 when no em height was obtained, which avoids a division
// by zero. The family obtained from the font is released here, not by the caller.
float CellAscentPixels(GpFont* font) {
  GpFontFamily* family = nullptr;
  GdipGetFamily(font, &family);
  UINT16 em = 0, ascent = 0;
  GdipGetEmHeight(family, FontStyleRegular, &em);
  GdipGetCellAscent(family, FontStyleRegular, &ascent);
  REAL size = 0;
  GdipGetFontSize(font, &size);
  GdipDeleteFontFamily(family);
  return em ? size * ascent / em : 0.0f;
}

TEST_F(RenderPixels, ChineseInALatinFaceFallsBackToAChineseFont) {
  // Both fonts have the same em height. The glyph pictures are compared pixel for pixel below, so
  // a difference in size alone would fail the test.
  GpFont* arial = MakeFont(u"Arial", -40);
  GpFont* hei = MakeFont(u"黑体", -40);
  Canvas inArial(120, 60), inHei(120, 60);
  DrawText(inArial, arial, u"弹幕", 0xFFFFFFFF, RectF(0, 0, 0, 0));
  // Fallback glyphs sit on the line of the font asked for: Arial's baseline.
  float shift = CellAscentPixels(arial) - CellAscentPixels(hei);
  // A baseline lies one ascent below the top of the rectangle, so moving the second text by the
  // difference puts both on the same line. With ascents of 36 and 34 the shift is 2, and 2 + 34 =
  // 36.
  DrawText(inHei, hei, u"弹幕", 0xFFFFFFFF, RectF(0, shift, 0, 0));
  EXPECT_GT(Ink(inArial), 400);
  EXPECT_EQ(inArial.pixels, inHei.pixels) << "the fallback glyphs are the Chinese face's";

  // Latin in a Chinese face has ink too.
  GpFont* simsun = MakeFont(u"宋体", -40);
  Canvas latin(160, 60);
  DrawText(latin, simsun, u"Abc 123，！", 0xFFFFFFFF, RectF(0, 0, 0, 0));
  EXPECT_GT(Ink(latin), 300);
  GdipDeleteFont(arial);
  GdipDeleteFont(hei);
  GdipDeleteFont(simsun);
}

TEST_F(RenderPixels, EmojiDrawsAGlyphNotAMissingGlyphBox) {
  GpFont* font = MakeFont(u"Arial", -40);
  Canvas emoji(80, 60), unassigned(80, 60);
  DrawText(emoji, font, u"😀", 0xFFFFFFFF, RectF(0, 0, 0, 0));
  // U+0378 is an unassigned code point, so it stands for how a character without a glyph is drawn.
  DrawText(unassigned, font, u"\u0378", 0xFFFFFFFF, RectF(0, 0, 0, 0));
  // The ink check is needed beside the comparison: an emoji that drew nothing would also differ
  // from a missing-glyph box.
  EXPECT_GT(Ink(emoji), 200);
  EXPECT_NE(emoji.pixels, unassigned.pixels);
  GdipDeleteFont(font);
}

TEST_F(RenderPixels, OutlineStrokeReachesOutsideTheFill) {
  GpFont* font = MakeFont(u"宋体", -48);
  RectF box = Measure(font, u"弹幕");
  Canvas plain(140, 80), outlined(140, 80);
  // Both draws use this rectangle, so the same index means the same place on the glyphs. Starting
  // at 6 leaves room for the stroke, which reaches 4 / 2 = 2 px beyond the outline, and the 4 px
  // added to the measured size keep the text from wrapping.
  RectF at(6, 6, box.Width + 4, box.Height + 4);
  DrawText(plain, font, u"弹幕", 0xFFFFFF00, at);
  DrawText(outlined, font, u"弹幕", 0xFFFFFF00, at, true, 0xFFFF0000, 4);
  int outside = 0, outsideRed = 0;
  for (size_t i = 0; i < plain.pixels.size(); ++i) {
    // Only clear cases count: pixels the plain text left empty and the outlined text covers fully.
    // Partly covered edge pixels of either picture are left out.
    if (Alpha(plain.pixels[i]) == 0 && Alpha(outlined.pixels[i]) == 255) {
      ++outside;
      outsideRed += outlined.pixels[i] == 0xFFFF0000u;
    }
  }
  EXPECT_GT(outside, 300);
  EXPECT_GT(outsideRed, outside / 2) << "pixels outside the glyphs carry the pen colour";
  // The fill covers the stroke's inner half: the glyphs' interior stays the
  // text colour.
  EXPECT_GT(CountPixels(outlined, [](uint32_t p) { return p == 0xFFFFFF00u; }), 200);
  GdipDeleteFont(font);
}

// Outlines are rasterised once per distinct path and pen: a kept coverage
// must never show for another text, position or pen, and the colour is
// always the current one.
TEST_F(RenderPixels, OutlinesDrawnAgainMatchAndNeverReuseAnotherShape) {
  GpFont* font = MakeFont(u"宋体", -40);
  // Each call starts from an empty canvas of the same size, so whole pictures can be compared and
  // differ only through the four arguments.
  auto render = [&](const std::u16string& text, float x, float width, ARGB pen) {
    Canvas canvas(200, 60);
    DrawText(canvas, font, text, 0xFFFFFFFF, RectF(x, 4, 0, 0), true, pen, width);
    return canvas.pixels;
  };
  auto first = render(u"弹幕", 4, 4, 0xFFFF0000);
  // Each of the next four renders changes one thing from the first: the text, the position, the
  // pen width, then the pen colour.
  auto other = render(u"随机", 4, 4, 0xFFFF0000);
  auto moved = render(u"弹幕", 5, 4, 0xFFFF0000);
  auto wider = render(u"弹幕", 4, 6, 0xFFFF0000);
  auto blue = render(u"弹幕", 4, 4, 0xFF0000FF);
  // The original is repeated last, after the variants have had their chance to disturb what was
  // kept for it.
  auto again = render(u"弹幕", 4, 4, 0xFFFF0000);
  EXPECT_EQ(again, first);
  EXPECT_NE(other, first);
  EXPECT_NE(moved, first);
  EXPECT_NE(wider, first);
  size_t recoloured = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    // Pixels that are pure pen colour in the red picture must be pure pen colour in the blue one:
    // same coverage, new colour. Pixels where pen and fill mix are skipped, as their blend has no
    // such simple counterpart.
    if (first[i] == 0xFFFF0000u) {
      EXPECT_EQ(blue[i], 0xFF0000FFu);
      ++recoloured;
    }
  }
  // Makes sure the loop really compared pixels, since no match at all would pass it silently.
  EXPECT_GT(recoloured, 100u);
  GdipDeleteFont(font);
}

TEST_F(RenderPixels, OutlinesReachGlyphsFarAlongAWideBitmap) {
  GpFont* font = MakeFont(u"宋体", -40);
  // Two glyphs of a 40 px em need about 80 px, so text starting at 20010 still ends inside the
  // 20100 px width.
  Canvas canvas(20100, 60);
  DrawText(canvas, font, u"弹幕", 0xFFFFFFFF, RectF(20010, 4, 0, 0), true, 0xFFFF0000, 4);
  int ink = 0;
  // Only columns from 20000 on are counted, so ink that landed further left, at a wrong or clamped
  // position, does not help the test pass.
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 20000; x < canvas.width; ++x) ink += Alpha(canvas.at(x, y)) > 0;
  EXPECT_GT(ink, 500);
  GdipDeleteFont(font);
}

TEST_F(RenderPixels, ClearAndFillRectangleAreExact) {
  // The canvas starts with a value that is neither empty nor used later, so a clear that blends or
  // skips pixels shows up.
  Canvas canvas(40, 30, 0x12345678);
  GpSolidFill* translucent = nullptr;
  GpSolidFill* opaque = nullptr;
  GdipCreateSolidFill(0x40AABBCC, &translucent);
  GdipCreateSolidFill(0xFF102030, &opaque);
  {
    CanvasGraphics cg(canvas);
    // This colour reveals a detour through premultiplied form. Green 0x80 at alpha 5 would be
    // stored as round(128 * 5 / 255) = 3 and come back as 3 * 255 / 5 = 153, not 128.
    ASSERT_EQ(GdipGraphicsClear(cg.graphics, 0x05FF8041), Ok);
    cg.Finish();
  }
  for (uint32_t p : canvas.pixels) ASSERT_EQ(p, 0x05FF8041u) << "every pixel replaced";
  {
    CanvasGraphics cg(canvas);
    // The fills below need a fully transparent ground: only there does a translucent source-over
    // fill leave exactly its own colour.
    GdipGraphicsClear(cg.graphics, 0);
    EXPECT_EQ(GdipFillRectangle(cg.graphics, translucent, 10, 5, 20, 10), Ok);
    // Of this rectangle only columns 0 to 39 of rows 25 to 29 lie on the canvas.
    EXPECT_EQ(GdipFillRectangle(cg.graphics, opaque, -10, 25, 1000, 1000), Ok);  // clipped
    // A negative width is accepted with Ok but draws nothing. The loop below would find any trace,
    // because it expects 0 in the top left corner.
    EXPECT_EQ(GdipFillRectangle(cg.graphics, opaque, 0, 0, -5, 3), Ok);  // empty
    cg.Finish();
  }
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      // The two visible fills do not overlap, so every pixel has one exact value: opaque from row
      // 25 down, translucent in columns 10 to 29 of rows 5 to 14, and 0 elsewhere.
      uint32_t want = 0;
      if (y >= 25) want = 0xFF102030;
      else if (x >= 10 && x < 30 && y >= 5 && y < 15) want = 0x40AABBCC;
      ASSERT_EQ(canvas.at(x, y), want) << x << "," << y;
    }
  }
  // Source-copy replaces instead of blending.
  {
    CanvasGraphics cg(canvas);
    // The strip drawn over is opaque, so blending would keep its alpha at 255. Finding alpha 0x40
    // afterwards proves that the pixels were replaced.
    GdipSetCompositingMode(cg.graphics, CompositingModeSourceCopy);
    GdipFillRectangle(cg.graphics, translucent, 0, 25, 40, 5);
    cg.Finish();
  }
  EXPECT_EQ(canvas.at(0, 29), 0x40AABBCCu);
  // Source-over of an opaque colour covers; of a translucent one blends.
  {
    CanvasGraphics cg(canvas);
    // The mode set above belonged to the earlier context, and this new one blends again. The
    // corner was still transparent, so the opaque square gives the translucent one a known ground.
    GdipFillRectangle(cg.graphics, opaque, 0, 0, 5, 5);
    GdipFillRectangle(cg.graphics, translucent, 0, 0, 5, 5);
    cg.Finish();
  }
  uint32_t blended = canvas.at(2, 2);
  EXPECT_EQ(Alpha(blended), 255u);
  // Alpha 0x40 is 64, so the ground keeps 255 - 64 = 191 parts. Red is (170 * 64 + 16 * 191) / 255
  // = 54 and blue (204 * 64 + 48 * 191) / 255 = 87, with one unit allowed for rounding.
  EXPECT_NEAR(int(Red(blended)), (0xAA * 64 + 0x10 * 191) / 255, 1);
  EXPECT_NEAR(int(Blue(blended)), (0xCC * 64 + 0x30 * 191) / 255, 1);
  GdipDeleteBrush(translucent);
  GdipDeleteBrush(opaque);
}

TEST_F(RenderPixels, ShapeSmoothingDecidesPartialEdges) {
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(0xFFFFFFFF, &brush);
  for (SmoothingMode mode : {SmoothingModeAntiAlias, SmoothingModeNone}) {
    Canvas canvas(20, 20);
    CanvasGraphics cg(canvas);
    GdipSetSmoothingMode(cg.graphics, mode);
    // The square runs from 2.5 to 12.5 and so touches 11 by 11 pixels, of which the inner 9 by 9
    // are fully covered. Smoothing leaves the 121 - 81 = 40 around them partial; without it each
    // pixel is either on or off.
    GdipFillRectangle(cg.graphics, brush, 2.5f, 2.5f, 10, 10);
    // The context is still in scope when the pixels are counted, so the drawing has to be finished
    // explicitly.
    cg.Finish();
    int partial = CountPixels(canvas, [](uint32_t p) { return Alpha(p) > 0 && Alpha(p) < 255; });
    if (mode == SmoothingModeAntiAlias)
      EXPECT_GT(partial, 30);
    else
      EXPECT_EQ(partial, 0);
  }
  GdipDeleteBrush(brush);
}

TEST_F(RenderPixels, PixelsNothingDrewOnKeepTheirExactStraightValue) {
  // Alpha 5: its colour cannot survive a trip through premultiplied form.
  const uint32_t background = 0x05FF8041;
  Canvas canvas(30, 20, background);
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(0xFF00FF00, &brush);
  {
    CanvasGraphics cg(canvas);
    GdipFillRectangle(cg.graphics, brush, 0, 0, 10, 10);
    cg.Finish();
  }
  EXPECT_EQ(canvas.at(5, 5), 0xFF00FF00u);
  EXPECT_EQ(canvas.at(20, 15), background);
  // The fill covers exactly 10 * 10 pixels, so the other 500 must still hold the background bit
  // for bit.
  EXPECT_EQ(CountPixels(canvas, [](uint32_t p) { return p == 0x05FF8041u; }), 30 * 20 - 100);

  // A padded stride: the padding is never written.
  const int width = 10, height = 6, stride = width * 4 + 12;
  // Each row takes 52 bytes, 40 of pixels and 12 of padding. The 0xEE filler makes any write into
  // the padding visible.
  std::vector<BYTE> padded(size_t(stride) * height, 0xEE);
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(width, height, stride, PixelFormat32bppARGB, padded.data(),
                                      &bitmap),
            Ok);
  GpGraphics* g = nullptr;
  GdipGetImageGraphicsContext(bitmap, &g);
  GdipGraphicsClear(g, 0xFF336699);
  // Graphics and bitmap are both released before the buffer is read, so no drawing can still be
  // outstanding.
  GdipDeleteGraphics(g);
  GdipDisposeImage(bitmap);
  for (int y = 0; y < height; ++y) {
    uint32_t first;
    // The buffer is an array of bytes, so the pixel is copied out rather than read through a cast
    // pointer.
    std::memcpy(&first, &padded[size_t(y) * stride], 4);
    EXPECT_EQ(first, 0xFF336699u);
    for (int i = width * 4; i < stride; ++i) ASSERT_EQ(padded[size_t(y) * stride + i], 0xEE);
  }
  GdipDeleteBrush(brush);
}

TEST_F(RenderPixels, MeasuringContextDrawsNothingAndSucceeds) {
  HDC dc = CreateCompatibleDC(nullptr);
  GpGraphics* g = nullptr;
  // The context comes from a memory DC, not from a bitmap, so there are no pixels to inspect. The
  // test asks only that clearing, filling, drawing text and deleting report Ok.
  ASSERT_EQ(GdipCreateFromHDC(dc, &g), Ok);
  GpFont* font = MakeFont(u"Arial", -20);
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(0xFFFFFFFF, &brush);
  RectF at(0, 0, 0, 0);
  EXPECT_EQ(GdipGraphicsClear(g, 0xFF000000), Ok);
  EXPECT_EQ(GdipFillRectangle(g, brush, 0, 0, 10, 10), Ok);
  EXPECT_EQ(GdipDrawString(g, u"text", -1, font, &at, nullptr, brush), Ok);
  EXPECT_EQ(GdipDeleteGraphics(g), Ok);
  GdipDeleteBrush(brush);
  GdipDeleteFont(font);
  DeleteDC(dc);
}

// The plug-in's sequence: DIB section memory, a bitmap over it, drawing,
// then the graphics deleted before the pixels are read.
TEST_F(RenderPixels, DrawingLandsInADibSectionWhenTheGraphicsIsDeleted) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 200;
  // A positive height describes a bottom-up DIB, but the bitmap below is laid over the same memory
  // with a positive stride. The first row in memory is therefore the top row of the drawing.
  info.bmiHeader.biHeight = 60;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  GpBitmap* bitmap = nullptr;
  // The stride of 800 is 200 pixels of 4 bytes, with no padding, so the pixels can later be
  // indexed as one flat array.
  ASSERT_EQ(GdipCreateBitmapFromScan0(200, 60, 800, PixelFormat32bppARGB,
                                      static_cast<BYTE*>(bits), &bitmap),
            Ok);
  GpGraphics* g = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(bitmap, &g), Ok);
  GpFont* font = MakeFont(u"宋体", -40);
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(0xFFFF0000, &brush);
  GpSolidFill* background = nullptr;
  GdipCreateSolidFill(0x80000080, &background);
  RectF at(0, 0, 0, 0);
  EXPECT_EQ(GdipGraphicsClear(g, 0), Ok);
  EXPECT_EQ(GdipFillRectangle(g, background, 0, 0, 100, 60), Ok);
  GdipSetTextRenderingHint(g, TextRenderingHintAntiAlias);
  GdipSetSmoothingMode(g, SmoothingModeAntiAlias);
  EXPECT_EQ(GdipDrawString(g, u"弹幕", -1, font, &at, nullptr, brush), Ok);
  // The brushes go before the graphics does, so drawing that is put off until the graphics is
  // deleted must not need them any more.
  GdipDeleteBrush(brush);
  GdipDeleteBrush(background);
  ASSERT_EQ(GdipDeleteGraphics(g), Ok);
  // The pixels belong to the DIB section, so they may be read after the graphics is gone but only
  // until DeleteObject below.
  const auto* px = static_cast<const uint32_t*>(bits);
  int red = 0;
  for (int i = 0; i < 200 * 60; ++i) red += px[i] == 0xFFFF0000u;
  EXPECT_GT(red, 200);
  // The background fills columns 0 to 99. Index 199 is the last pixel of the first row, outside
  // it, and 59 * 200 + 99 is the background's corner in the last row.
  EXPECT_EQ(px[199], 0u) << "right of the background: transparent";
  EXPECT_EQ(px[59 * 200 + 99], 0x80000080u) << "bottom of the background, no text there";
  // The bitmap only borrows the section's memory and is therefore disposed before the section is
  // deleted.
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
  EXPECT_TRUE(DeleteObject(dib));
  DeleteDC(dc);
  GdipDeleteFont(font);
}

TEST_F(RenderPixels, DisposingTheImageFirstWritesItsDrawingAndDetachesTheGraphics) {
  Canvas canvas(10, 10);
  GpBitmap* bitmap = nullptr;
  GdipCreateBitmapFromScan0(10, 10, 40, PixelFormat32bppARGB, canvas.bytes(), &bitmap);
  GpGraphics* g = nullptr;
  GdipGetImageGraphicsContext(bitmap, &g);
  GdipGraphicsClear(g, 0xFF123456);
  // The graphics is still open here, so the clear has to reach the canvas through the disposal
  // alone.
  EXPECT_EQ(GdipDisposeImage(bitmap), Ok);
  EXPECT_EQ(canvas.at(3, 3), 0xFF123456u);
  // A different colour is used, so a late write into the canvas would be noticed. The call still
  // reports Ok, and the caller still has to delete the graphics.
  EXPECT_EQ(GdipGraphicsClear(g, 0xFF000000), Ok);
  EXPECT_EQ(GdipDeleteGraphics(g), Ok);
  EXPECT_EQ(canvas.at(3, 3), 0xFF123456u) << "a detached context draws nothing";
}

TEST_F(RenderPixels, RepeatedRendersReuseLayoutsAndLeaveNoObjectsBehind) {
  GdiplusLayerCounters before{}, after{};
  // Taken before the font exists, so the font is part of the balance checked at the end.
  GdiplusLayer_GetCounters(&before);
  GpFont* font = MakeFont(u"Arial", -30);
  RectF box = Measure(font, u"Hello 弹幕");
  for (int i = 0; i < 1000; ++i) {
    Canvas canvas(64, 40);
    // Even rounds draw the string directly and odd ones go through an outlined path, which is
    // where the two counts of 500 come from.
    DrawText(canvas, font, u"Hello 弹幕", 0xFFFFFFFF, RectF(2, 2, box.Width, box.Height),
             i % 2 == 1);
  }
  GdipDeleteFont(font);
  // Read only after the font is deleted and each round's canvas is gone, so every live count has
  // to be back at its starting value.
  GdiplusLayer_GetCounters(&after);
  // A few layouts are allowed for measuring and the two ways of drawing. What matters is that
  // their number does not grow with the 1000 rounds.
  EXPECT_LE(after.layoutsBuilt - before.layoutsBuilt, 4u);
  EXPECT_GE(after.layoutCacheHits - before.layoutCacheHits, 999u);
  EXPECT_EQ(after.drawStringCalls - before.drawStringCalls, 500u);
  EXPECT_EQ(after.drawPathCalls - before.drawPathCalls, 500u);
  EXPECT_EQ(after.liveFonts, before.liveFonts);
  EXPECT_EQ(after.liveGraphics, before.liveGraphics);
  EXPECT_EQ(after.liveBitmaps, before.liveBitmaps);
  EXPECT_EQ(after.liveBrushes, before.liveBrushes);
  EXPECT_EQ(after.livePens, before.livePens);
  EXPECT_EQ(after.livePaths, before.livePaths);
  EXPECT_EQ(after.liveFontFamilies, before.liveFontFamilies);
  EXPECT_EQ(after.liveStringFormats, before.liveStringFormats);
  EXPECT_EQ(after.liveDeviceContexts, before.liveDeviceContexts);
}

// Outlined sources each measure their text and add it to a path, stroke and
// fill it on every frame. Twice as many of them as the caches once held
// entries, drawn in turn with texts that do not change, keep everything:
// no layout, outline or coverage is made again after the first round.
TEST_F(RenderPixels, OutlinedTextsOfManySourcesDrawnInTurnAreMadeOnce) {
  GpFont* font = MakeFont(u"微软雅黑", -40);
  GdiplusLayerCounters before{}, after{};
  std::vector<std::u16string> texts;
  std::vector<RectF> boxes;
  for (int source = 0; source < 96; ++source) {
    // The Latin letter repeats after 26 sources, but the Chinese character moves on by one each
    // time, so all 96 texts are distinct.
    std::u16string text = u"弹幕 " + std::u16string(1, char16_t(u'A' + source % 26)) +
                          std::u16string(1, char16_t(u'甲' + source)) + u" 😀 hello";
    texts.push_back(text);
  }
  // One canvas serves all draws and is never cleared. The texts pile up on it, which does no harm
  // because only the counters are checked.
  Canvas canvas(480, 64);
  for (int round = 0; round < 3; ++round) {
    // Round 0 fills the caches and is not counted. Rounds 1 and 2 must then build nothing, yet
    // still make 2 * 96 = 192 path draws.
    if (round == 1) GdiplusLayer_GetCounters(&before);
    for (const std::u16string& text : texts) {
      RectF box = Measure(font, text);
      DrawText(canvas, font, text, 0xFFFFFFFF, RectF(2, 2, box.Width, box.Height), true,
               0xFF000000, 3);
    }
  }
  GdiplusLayer_GetCounters(&after);
  EXPECT_EQ(after.layoutsBuilt - before.layoutsBuilt, 0u);
  EXPECT_EQ(after.outlinesBuilt - before.outlinesBuilt, 0u);
  EXPECT_EQ(after.glyphOutlinesBuilt - before.glyphOutlinesBuilt, 0u);
  EXPECT_EQ(after.masksRasterised - before.masksRasterised, 0u);
  EXPECT_EQ(after.drawPathCalls - before.drawPathCalls, 2u * texts.size());
  GdipDeleteFont(font);
}

// A new text mostly repeats glyphs drawn before: only the glyphs never seen
// are outlined afresh, however long the text.
TEST_F(RenderPixels, ANewTextOutlinesOnlyItsNewGlyphs) {
  GpFont* font = MakeFont(u"宋体", -36);
  GpFontFamily* family = nullptr;
  ASSERT_EQ(GdipGetFamily(font, &family), Ok);
  // Each call deletes its path, so whatever a later call saves comes from the caches and not from
  // a path still alive. A failed ASSERT_EQ leaves only this lambda, not the test.
  auto addPath = [&](const std::u16string& text) {
    GpPath* path = nullptr;
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
    RectF rect(2, 2, 0, 0);
    EXPECT_EQ(GdipAddPathString(path, reinterpret_cast<const WCHAR*>(text.c_str()), -1, family,
                                FontStyleRegular, 36, &rect, nullptr),
              Ok);
    GdipDeletePath(path);
  };
  const std::u16string seen = u"设置后将开始显示随机弹幕";
  addPath(seen);
  GdiplusLayerCounters before{}, after{};
  GdiplusLayer_GetCounters(&before);
  std::u16string longer;
  // Joins ten overlapping pairs, characters 0-1, 1-2 and so on up to 9-10 of the 12 in the first
  // text. The result is a new 20-character text without a single new glyph.
  for (int i = 0; i < 10; ++i) longer += seen.substr(static_cast<size_t>(i), 2);
  addPath(longer + u"鬱");
  GdiplusLayer_GetCounters(&after);
  // The text as a whole is new, so one outline is built for it, but it is put together from kept
  // glyphs plus the one added at its end.
  EXPECT_EQ(after.outlinesBuilt - before.outlinesBuilt, 1u);
  EXPECT_EQ(after.glyphOutlinesBuilt - before.glyphOutlinesBuilt, 1u) << "only 鬱 is new";
  GdipDeleteFontFamily(family);
  GdipDeleteFont(font);
}

// A bitmap cleared and then drawn on as before gets the picture drawn
// before, exactly; any change of what is drawn draws afresh.
TEST_F(RenderPixels, APictureDrawnAgainIsCopiedInAndAnyChangeDrawsAfresh) {
  GpFont* font = MakeFont(u"宋体", -32);
  GpFontFamily* family = nullptr;
  ASSERT_EQ(GdipGetFamily(font, &family), Ok);
  // Holds just what varies between the renders; texts, positions and sizes are fixed in the lambda
  // below.
  struct Drawing {
    ARGB text, outline, background;
    float penWidth;
  };
  // Every call makes its own canvas, context, brushes, path and pen, so a repeat can be recognised
  // only by what is drawn. The clear comes first and makes the canvas's earlier content irrelevant
  // to the result.
  auto render = [&](const Drawing& d) {
    Canvas canvas(240, 48, 0x12345678);
    CanvasGraphics cg(canvas);
    GdipSetSmoothingMode(cg.graphics, SmoothingModeAntiAlias);
    GdipGraphicsClear(cg.graphics, 0);
    GpSolidFill* background = nullptr;
    GdipCreateSolidFill(d.background, &background);
    GdipFillRectangle(cg.graphics, background, 0, 0, 200, 40);
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(d.text, &brush);
    RectF box(2, 2, 0, 0);
    GdipDrawString(cg.graphics, reinterpret_cast<const WCHAR*>(u"弹幕 danmu"), -1, font, &box,
                   nullptr, brush);
    GpPath* path = nullptr;
    GdipCreatePath(FillModeAlternate, &path);
    RectF below(2, 8, 0, 0);
    GdipAddPathString(path, reinterpret_cast<const WCHAR*>(u"前方高能"), -1, family, 0, 32,
                      &below, nullptr);
    GpPen* pen = nullptr;
    GdipCreatePen1(d.outline, d.penWidth, UnitWorld, &pen);
    GdipSetPenLineJoin(pen, LineJoinRound);
    GdipDrawPath(cg.graphics, pen, path);
    GdipFillPath(cg.graphics, brush, path);
    // Pen, path and brushes are deleted before Finish, so drawing that was put off must not depend
    // on them.
    GdipDeletePen(pen);
    GdipDeletePath(path);
    GdipDeleteBrush(brush);
    GdipDeleteBrush(background);
    cg.Finish();
    return canvas.pixels;
  };
  const Drawing first{0xFFFFFFFF, 0xFF000000, 0x80204080, 3};
  const std::vector<uint32_t> drawn = render(first);
  GdiplusLayerCounters before{}, after{};
  GdiplusLayer_GetCounters(&before);
  EXPECT_EQ(render(first), drawn);
  GdiplusLayer_GetCounters(&after);
  // Equal pixels alone would also result from drawing everything again; the counter shows that the
  // kept picture was used.
  EXPECT_EQ(after.picturesReused - before.picturesReused, 1u);
  // Each entry changes one field of the first drawing: text colour, outline colour, background,
  // pen width. The background differs by a single step of blue, 0x80 to 0x81, so even the smallest
  // change must count.
  const Drawing changes[] = {{0xFFFFFF00, 0xFF000000, 0x80204080, 3},
                             {0xFFFFFFFF, 0xFF00FF00, 0x80204080, 3},
                             {0xFFFFFFFF, 0xFF000000, 0x80204081, 3},
                             {0xFFFFFFFF, 0xFF000000, 0x80204080, 4}};
  for (const Drawing& d : changes) {
    GdiplusLayer_GetCounters(&before);
    const std::vector<uint32_t> changed = render(d);
    GdiplusLayer_GetCounters(&after);
    EXPECT_EQ(after.picturesReused - before.picturesReused, 0u);
    EXPECT_NE(changed, drawn);
  }
  // Without the fast paths every picture is drawn.
  GdiplusLayer_SetFastPaths(FALSE);
  GdiplusLayer_GetCounters(&before);
  render(first);
  GdiplusLayer_GetCounters(&after);
  // The switch is not tied to any object of this test and would outlast it, so it is turned back
  // on for the tests that rely on the fast paths.
  GdiplusLayer_SetFastPaths(TRUE);
  EXPECT_EQ(after.picturesReused - before.picturesReused, 0u);
  GdipDeleteFontFamily(family);
  GdipDeleteFont(font);
}

// A second context opened on a bitmap draws after what the first one was
// asked before, as if nothing had been put off.
TEST_F(RenderPixels, ContextsOnOneBitmapDrawInTheOrderAsked) {
  Canvas canvas(8, 8);
  GpBitmap* bitmap = nullptr;
  ASSERT_EQ(GdipCreateBitmapFromScan0(8, 8, 32, PixelFormat32bppARGB, canvas.bytes(), &bitmap),
            Ok);
  GpGraphics* first = nullptr;
  GpGraphics* second = nullptr;
  ASSERT_EQ(GdipGetImageGraphicsContext(bitmap, &first), Ok);
  GdipGraphicsClear(first, 0xFFFF0000);
  // The second context is opened while the first one's clear may still be waiting, which is the
  // case under test.
  ASSERT_EQ(GdipGetImageGraphicsContext(bitmap, &second), Ok);
  GpSolidFill* blue = nullptr;
  GdipCreateSolidFill(0xFF0000FF, &blue);
  GdipFillRectangle(second, blue, 0, 0, 4, 8);
  // The contexts are deleted in reverse order on purpose. If the red clear reached the bitmap only
  // when the first one was deleted, it would wipe out the blue half.
  GdipDeleteGraphics(second);
  GdipDeleteGraphics(first);
  EXPECT_EQ(canvas.at(1, 1), 0xFF0000FFu);
  EXPECT_EQ(canvas.at(6, 1), 0xFFFF0000u);
  GdipDeleteBrush(blue);
  GdipDisposeImage(bitmap);
}

// Whatever is drawn, the caches keep no more than their stated bound: many
// large outlined texts, each new, far more than fit.
TEST_F(RenderPixels, CachesStayWithinTheirBoundInBytes) {
  GpFont* font = MakeFont(u"黑体", -160);
  const size_t bound = GdiplusLayer_CacheBound();
  ASSERT_GT(bound, 0u);
  size_t most = 0;
  std::u16string text;
  // The characters lie 37 code points apart, so the 36 of them are all different and each needs a
  // glyph of its own.
  for (int i = 0; i < 36; ++i) text += char16_t(u'一' + i * 37);
  // 36 glyphs of one 160 px em take about 5760 px, so the whole text fits on the canvas.
  Canvas canvas(6000, 200);
  for (int i = 0; i < 48; ++i) {
    // Replaces one character per round and starts over at the front after 36, so each text differs
    // from the one before it and its layout and outline cannot simply be reused.
    text[static_cast<size_t>(i % text.size())] = char16_t(u'丁' + i * 53);
    RectF box = Measure(font, text);
    DrawText(canvas, font, text, 0xFFFFFFFF, RectF(4, 4, box.Width, box.Height), true,
             0xFF000000, 6);
    // The peak is recorded after every draw, because a total read only at the end could hide a
    // moment above the bound.
    most = std::max(most, GdiplusLayer_CachedBytes());
  }
  EXPECT_LE(most, bound);
  EXPECT_GT(most, bound / 4) << "the caches kept the texts drawn (else the bound was not tried)";
  GdipDeleteFont(font);
}

// Writes the sample renders when GDIPLUS_RENDER_DIR names a folder, so a
// person can look at them; otherwise writes them to a temp folder and checks
// the files exist.
TEST_F(RenderPixels, SampleRendersWriteAsPng) {
  const char* dir = std::getenv("GDIPLUS_RENDER_DIR");
  std::string folder = dir ? dir : ::testing::TempDir();
  GpFont* font = MakeFont(u"宋体", -56);
  RectF box = Measure(font, u"设置后将开始显示随机弹幕");
  // The small addition keeps a size that float rounding left just under a whole number, such as
  // 671.99999, from being cut to 671.
  int w = static_cast<int>(box.Width + 0.0001f), h = static_cast<int>(box.Height + 0.0001f);
  // Adds the lowest bit to round odd sizes up to even ones: 673 becomes 674, while 672 stays.
  Canvas canvas(w + (w & 1), h + (h & 1));
  DrawText(canvas, font, u"设置后将开始显示随机弹幕", 0xFFFFFFFF, box);
  std::string path = folder + "/gdiplus_hint_simsun_56.png";
  EXPECT_TRUE(GdiplusLayer_WritePng(canvas.bytes(), canvas.width, canvas.height,
                                    canvas.width * 4, path.c_str()));
  // Opening the file checks that it really exists, apart from what the writer reported.
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // Only the copy in the temp folder is removed; a folder named by the caller keeps its picture.
  if (!dir) std::remove(path.c_str());
  GdipDeleteFont(font);
}

}  // namespace

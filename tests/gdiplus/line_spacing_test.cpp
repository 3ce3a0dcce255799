// Lines as GDI+ spaces them: a family's metrics come from the face's tables,
// a line is the font's line spacing high whatever faces its glyphs fall back
// to, the first baseline lies the cell ascent below the top; DrawString
// clips to its rectangle unless NoClip, while text paths are never clipped.
#include <gtest/gtest.h>

#include <string>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

class LineSpacing : public ::testing::Test {
 protected:
  GdiplusSession session;
};

struct Metrics {
  UINT16 em = 0, ascent = 0, descent = 0, spacing = 0;
};

Metrics MetricsOf(const std::u16string& name, INT style) {
  GpFontFamily* family = nullptr;
  Metrics m;
  if (GdipCreateFontFamilyFromName(name.c_str(), nullptr, &family) != Ok) return m;
  GdipGetEmHeight(family, style, &m.em);
  GdipGetCellAscent(family, style, &m.ascent);
  GdipGetCellDescent(family, style, &m.descent);
  GdipGetLineSpacing(family, style, &m.spacing);
  GdipDeleteFontFamily(family);
  return m;
}

TEST_F(LineSpacing, FamilyMetricsAreTheFacesDesignUnits) {
  // Values of the font files (hhea ascender, descender and line gap), as
  // Wine's GDI+ reports them for the same files.
  const struct {
    const char16_t* name;
    INT style;
    UINT16 em, ascent, descent, spacing;
  } cases[] = {
      {u"Arial", FontStyleRegular, 2048, 1854, 434, 2355},
      {u"Arial", FontStyleBold, 2048, 1854, 434, 2355},
      {u"Times New Roman", FontStyleRegular, 2048, 1825, 443, 2355},
      {u"Calibri", FontStyleRegular, 2048, 1536, 512, 2500},
      {u"微软雅黑", FontStyleRegular, 1000, 1160, 288, 1448},
      {u"宋体", FontStyleBold, 1000, 1151, 286, 1437},
      {u"楷体", FontStyleRegular, 1000, 928, 256, 1184},
  };
  for (const auto& c : cases) {
    Metrics m = MetricsOf(c.name, c.style);
    SCOPED_TRACE(static_cast<int>(c.em));
    EXPECT_EQ(m.em, c.em);
    EXPECT_EQ(m.ascent, c.ascent);
    EXPECT_EQ(m.descent, c.descent);
    EXPECT_EQ(m.spacing, c.spacing);
  }
  GpFontFamily* family = reinterpret_cast<GpFontFamily*>(0x1234);
  EXPECT_EQ(GdipCreateFontFamilyFromName(u"NoSuchFont", nullptr, &family), FontFamilyNotFound);
  EXPECT_EQ(family, reinterpret_cast<GpFontFamily*>(0x1234));
  UINT16 value = 0;
  EXPECT_EQ(GdipGetLineSpacing(nullptr, 0, &value), InvalidParameter);
}

TEST_F(LineSpacing, MeasuredHeightIsLinesTimesTheLineSpacing) {
  const struct {
    const char16_t* face;
    LONG height;
    const char16_t* text;
    float em, lineHeight;
    int lines;
  } cases[] = {
      // lfHeight -48: a 48 px em; 2355 / 2048 of it a line.
      {u"Arial", -48, u"Hello", 48.0f, 48.0f * 2355 / 2048, 1},
      // lfHeight 48: GDI's cell of 2288 units, an em of 48 less its
      // internal leading of 5 px.
      {u"Arial", 48, u"Hello", 43.0f, 43.0f * 2355 / 2048, 1},
      {u"Arial", -40, u"Hi\n弹幕\nthree", 40.0f, 40.0f * 2355 / 2048, 3},
      // Han characters that fall back to another face keep Arial's lines.
      {u"Arial", -40, u"弹幕", 40.0f, 40.0f * 2355 / 2048, 1},
      {u"微软雅黑", -40, u"弹幕\n弹幕", 40.0f, 40.0f * 1448 / 1000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    GpFont* font = MakeFont(c.face, c.height);
    ASSERT_NE(font, nullptr);
    REAL em = 0;
    GdipGetFontSize(font, &em);
    EXPECT_FLOAT_EQ(em, c.em);
    RectF box = Measure(font, c.text);
    EXPECT_NEAR(box.Height, c.lines * c.lineHeight, 0.01f);
    GdipDeleteFont(font);
  }
}

// The topmost row with ink, or -1.
int TopInkRow(const Canvas& canvas) {
  for (int y = 0; y < canvas.height; ++y)
    for (int x = 0; x < canvas.width; ++x)
      if (Alpha(canvas.at(x, y)) > 128) return y;
  return -1;
}

TEST_F(LineSpacing, LinesAreALineSpacingApartFromTheCellAscent) {
  // "H" is cap height tall on its baseline: drawn alone and as the second
  // line, its top moves down by exactly one line spacing.
  GpFont* font = MakeFont(u"Arial", -40);
  Canvas one(80, 140), two(80, 140);
  DrawText(one, font, u"H", 0xFFFFFFFF, RectF(0, 0, 0, 0));
  DrawText(two, font, u"\nH", 0xFFFFFFFF, RectF(0, 0, 0, 0));
  int first = TopInkRow(one), second = TopInkRow(two);
  ASSERT_GE(first, 0);
  EXPECT_NEAR(second - first, 40.0 * 2355 / 2048, 1.0);
  // The cap height of Arial is 1467 units: its top sits that far above the
  // baseline at 1854 units below the line's top.
  EXPECT_NEAR(first, 40.0 * (1854 - 1467) / 2048, 1.0);
  GdipDeleteFont(font);
}

TEST_F(LineSpacing, DrawStringClipsToItsRectangleUnlessNoClipAndPathsAreNeverClipped) {
  GpFont* font = MakeFont(u"Arial", -40);
  RectF half(0, 0, 60, 20);  // the top of a line of glyphs only
  auto inkBelow = [](const Canvas& c, int row) {
    int n = 0;
    for (int y = row; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) n += Alpha(c.at(x, y)) > 0 ? 1 : 0;
    return n;
  };
  auto drawWithFlags = [&](Canvas& canvas, INT flags) {
    CanvasGraphics cg(canvas);
    GpStringFormat* format = MakePluginFormat();
    GdipSetStringFormatFlags(format, flags);
    GpSolidFill* brush = nullptr;
    GdipCreateSolidFill(0xFFFFFFFF, &brush);
    EXPECT_EQ(GdipDrawString(cg.graphics, u"HH", -1, font, &half, format, brush), Ok);
    GdipDeleteBrush(brush);
    GdipDeleteStringFormat(format);
  };
  Canvas clipped(120, 60), unclipped(120, 60), outlined(120, 60);
  drawWithFlags(clipped, 0x804);  // the plug-in's: NoFitBlackBox, trailing spaces
  drawWithFlags(unclipped, 0x804 | StringFormatFlagsNoClip);
  DrawText(outlined, font, u"HH", 0xFFFFFFFF, half, true);
  EXPECT_GT(inkBelow(clipped, 0), 50);
  EXPECT_EQ(inkBelow(clipped, 20), 0);
  EXPECT_GT(inkBelow(unclipped, 20), 50);
  EXPECT_GT(inkBelow(outlined, 20), 50);
  GdipDeleteFont(font);
}

}  // namespace

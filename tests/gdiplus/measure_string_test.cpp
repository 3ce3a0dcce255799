// Measuring with the plug-in's format and an empty layout rectangle gives
// the text's advance width and line height; drawing in the measured box lays
// the text out exactly as measured.
#include <gtest/gtest.h>

#include <string>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

class MeasureString : public ::testing::Test {
 protected:
  GdiplusSession session;
  GpFont* arial = MakeFont(u"Arial", -40);
  GpFont* simsun = MakeFont(u"宋体", -40);
  void SetUp() override {
    ASSERT_NE(arial, nullptr);
    ASSERT_NE(simsun, nullptr);
  }
  ~MeasureString() override {
    GdipDeleteFont(arial);
    GdipDeleteFont(simsun);
  }
};

TEST_F(MeasureString, WidthGrowsWithTextAndHeightIsOneLine) {
  RectF one = Measure(arial, u"W");
  RectF three = Measure(arial, u"WWW");
  RectF han = Measure(simsun, u"弹幕弹幕");
  EXPECT_GT(one.Width, 20.0f);
  EXPECT_NEAR(three.Width, 3 * one.Width, 0.01f) << "advances add up, no padding";
  EXPECT_NEAR(three.Height, one.Height, 0.01f);
  // A line of a 40 px em is a little more than 40 px high.
  EXPECT_GT(one.Height, 40.0f);
  EXPECT_LT(one.Height, 56.0f);
  // Chinese glyphs in a Chinese face are one em wide.
  EXPECT_NEAR(han.Width, 160.0f, 1.0f);
  EXPECT_EQ(Measure(arial, u"").Width, 0.0f);
}

TEST_F(MeasureString, TrailingSpacesCountOnlyWithTheirFlag) {
  RectF bare = Measure(arial, u"ab");
  RectF spaced = Measure(arial, u"ab   ");
  EXPECT_GT(spaced.Width, bare.Width + 20.0f);

  HDC dc = CreateCompatibleDC(nullptr);
  GpGraphics* g = nullptr;
  GdipCreateFromHDC(dc, &g);
  GpStringFormat* format = MakePluginFormat();
  GdipSetStringFormatFlags(format, StringFormatFlagsNoFitBlackBox);
  RectF layout(0, 0, 0, 0), box;
  ASSERT_EQ(GdipMeasureString(g, u"ab   ", -1, arial, &layout, format, &box, nullptr, nullptr),
            Ok);
  EXPECT_NEAR(box.Width, bare.Width, 0.01f);
  GdipDeleteStringFormat(format);
  GdipDeleteGraphics(g);
  DeleteDC(dc);
}

TEST_F(MeasureString, NewlineStartsALineAndBoxStartsAtTheLayoutOrigin) {
  RectF one = Measure(arial, u"Hello");
  RectF two = Measure(arial, u"Hello\nHi");
  EXPECT_NEAR(two.Width, one.Width, 0.01f) << "the wider line sets the width";
  EXPECT_NEAR(two.Height, 2 * one.Height, 1.0f);

  HDC dc = CreateCompatibleDC(nullptr);
  GpGraphics* g = nullptr;
  GdipCreateFromHDC(dc, &g);
  GpStringFormat* format = MakePluginFormat();
  RectF layout(7.5f, -3.25f, 0, 0), box;
  INT fitted = -1, lines = -1;
  ASSERT_EQ(GdipMeasureString(g, u"Hello\nHi", -1, arial, &layout, format, &box, &fitted, &lines),
            Ok);
  EXPECT_EQ(box.X, 7.5f);
  EXPECT_EQ(box.Y, -3.25f);
  EXPECT_EQ(fitted, 8);
  EXPECT_EQ(lines, 2);
  // An explicit length stops there, NUL or not.
  ASSERT_EQ(GdipMeasureString(g, u"Hello\nHi", 5, arial, &layout, format, &box, nullptr, &lines),
            Ok);
  EXPECT_NEAR(box.Width, one.Width, 0.01f);
  EXPECT_EQ(lines, 1);
  // A width limit narrower than the text wraps it.
  RectF narrow(0, 0, one.Width / 2, 0);
  ASSERT_EQ(GdipMeasureString(g, u"Hello Hello", -1, arial, &narrow, format, &box, nullptr,
                              &lines),
            Ok);
  EXPECT_GE(lines, 2);
  GdipDeleteStringFormat(format);
  GdipDeleteGraphics(g);
  DeleteDC(dc);
}

TEST_F(MeasureString, LoneSurrogatesMeasureAsTheReplacementCharacter) {
  std::u16string lone = u"a";
  lone.push_back(char16_t(0xD800));
  lone += u"b";
  std::u16string lowFirst = u"a";
  lowFirst.push_back(char16_t(0xDC00));
  lowFirst += u"b";
  RectF replaced = Measure(arial, u"a\uFFFDb");
  EXPECT_NEAR(Measure(arial, lone).Width, replaced.Width, 0.01f);
  EXPECT_NEAR(Measure(arial, lowFirst).Width, replaced.Width, 0.01f);
  // A high surrogate as the very last unit.
  std::u16string tail = u"ab";
  tail.push_back(char16_t(0xDBFF));
  EXPECT_NEAR(Measure(arial, tail).Width, replaced.Width, 0.01f);
}

// Draws the text into a box of the measured size and into an unlimited box;
// any wrap or clip in the first would change pixels.
TEST_F(MeasureString, TextDrawnInItsMeasuredBoxNeitherWrapsNorClips) {
  const std::u16string texts[] = {
      u"设置后将开始显示随机弹幕", u"Hello 弹幕 😀", u"a b c d e f g h i j k", u"尾随空格   ",
      u"two\nlines here"};
  for (GpFont* font : {arial, simsun}) {
    for (const std::u16string& text : texts) {
      RectF box = Measure(font, text);
      int w = static_cast<int>(box.Width + 0.0001f) + 40;
      int h = static_cast<int>(box.Height + 0.0001f) * 2 + 40;
      Canvas measured(w, h), unlimited(w, h);
      DrawText(measured, font, text, 0xFFFFFFFF, RectF(0, 0, box.Width, box.Height));
      DrawText(unlimited, font, text, 0xFFFFFFFF, RectF(0, 0, 0, 0));
      EXPECT_EQ(measured.pixels, unlimited.pixels) << "text of " << text.size() << " units";
      EXPECT_GT(CountPixels(measured, [](uint32_t p) { return Alpha(p) > 0; }), 0);
    }
  }
}

}  // namespace

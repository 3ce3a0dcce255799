// What the rendered pixels hold: text colour and alpha, the outline around
// the glyphs, Chinese text in a Latin face, and a very long comment.
#include <string>

#include "render_fixture.h"

namespace render_test {
namespace {

constexpr int kGreen = static_cast<int>(0xFF00FF00u);
constexpr int kRed = static_cast<int>(0xFFFF0000u);
constexpr int kBlue = static_cast<int>(0xFF0000FFu);

using RenderPixelsTest = RenderTest;

TEST_F(RenderPixelsTest, TextPixelsCarryTheTextColourAndOpacity) {
  const struct {
    int opacity;
    uint32_t alpha;
  } cases[] = {{100, 255}, {50, 127}};
  state_.color = kGreen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    state_.textOpacity = c.opacity;
    const Image image = Render(u"Hello 弹幕");
    uint32_t highest = 0;
    int inked = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint32_t pixel = image.At(x, y);
        if (Image::Alpha(pixel) == 0) continue;
        ++inked;
        ASSERT_EQ(Image::Rgb(pixel), 0x00FF00u) << x << "," << y;
        if (Image::Alpha(pixel) > highest) highest = Image::Alpha(pixel);
      }
    }
    EXPECT_GT(inked, 200);
    EXPECT_EQ(highest, c.alpha);  // solid glyph stems reach the brush's alpha
  }
}

// The outline shows only around the glyphs, never through them: glyph paths
// come without overlapping contours, which the alternate fill mode would
// leave as pinholes of outline colour. Han characters in "Arial" take the
// CJK fallback face.
TEST_F(RenderPixelsTest, OutlineLiesAroundTheGlyphFill) {
  const struct {
    CTSTR face;
    std::u16string text;
  } cases[] = {{TEXT("Arial"), u"Hello"},
               {TEXT("Arial"), u"设置弹幕"},
               {TEXT("宋体"), u"设置后将开始显示随机弹幕"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(obs_host::ToUtf8(c.face));
    state_.fontName = c.face;
    state_.useOutline = 0;
    state_.color = kRed;
    state_.textOpacity = 80;
    const Image plain = Render(c.text);

    state_.useOutline = 1;
    state_.outlineSize = 6.0f;
    state_.outlineColor = kBlue;
    state_.outlineOpacity = 80;
    const Image outlined = Render(c.text);
    // The box grows by the pen width; the glyphs move by half of it.
    ASSERT_GE(outlined.width, plain.width + 4);
    const int shift = 3;

    int outlineOnly = 0, fillOverOutline = 0;
    uint32_t highestOutline = 0;
    for (int y = 0; y < outlined.height; ++y) {
      for (int x = 0; x < outlined.width; ++x) {
        const uint32_t pixel = outlined.At(x, y);
        if (Image::Alpha(pixel) == 0) continue;
        if (Image::Rgb(pixel) == 0x0000FFu) {
          ++outlineOnly;
          if (Image::Alpha(pixel) > highestOutline) highestOutline = Image::Alpha(pixel);
          // Where only the outline shows, the plain render has no solid ink.
          const int px = x - shift, py = y - shift;
          if (px >= 0 && py >= 0 && px < plain.width && py < plain.height) {
            ASSERT_LT(Image::Alpha(plain.At(px, py)), 128u) << x << "," << y;
          }
        } else if ((Image::Rgb(pixel) >> 16) > 0x80) {
          ++fillOverOutline;
        }
      }
    }
    EXPECT_GT(outlineOnly, 100);
    EXPECT_GT(fillOverOutline, 100);
    // 80 with 80 gives the outline 160, not 163.
    EXPECT_EQ(highestOutline, 160u);
    delete state_.texture;
    state_.texture = nullptr;
    state_.textureWidth = state_.textureHeight = 0;
  }
}

TEST_F(RenderPixelsTest, BackgroundFillsTheMeasuredBoxOnly) {
  state_.fontSize = 12;
  state_.backgroundColor = kBlue;
  state_.backgroundOpacity = 100;
  const std::u16string text = u"Hi";
  const Gdiplus::RectF box = Measure(text, TEXT("Arial"), 12);
  ASSERT_LT(box.Width, 31.0f);
  const Image image = Render(text);
  ASSERT_EQ(image.width, 32);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t pixel = image.At(x, y);
      if (x + 1 <= box.Width && y + 1 <= box.Height) {
        ASSERT_EQ(Image::Alpha(pixel), 255u) << x << "," << y;  // text over opaque blue
      } else if (x >= box.Width + 1 || y >= box.Height + 1) {
        ASSERT_EQ(Image::Alpha(pixel), 0u) << x << "," << y;
      }
    }
  }
}

TEST_F(RenderPixelsTest, ChineseTextInALatinFaceHasInk) {
  const Image image = Render(u"设置后将开始显示随机弹幕");
  // Twelve glyphs of a 48-pixel cell, none of them a missing-glyph box
  // (a box would be the same ink for every character).
  EXPECT_GT(image.width, 12 * 30);
  EXPECT_GT(image.CountAlphaAbove(128), 12 * 60);
  const Image first = Render(u"设");
  const Image other = Render(u"幕");
  EXPECT_NE(first.bytes, other.bytes);
}

TEST_F(RenderPixelsTest, OneMebibyteCommentStaysWithinTheLargestImage) {
  state_.fontSize = 56;
  // One line of 512 Ki units: the image stops at 8192 wide and the line
  // still reaches its right edge.
  {
    const Image image = Render(std::u16string(512 * 1024, u'弹'));
    ASSERT_EQ(image.width, 8192);
    ASSERT_LE(image.height, 8192);
    int inkNearRightEdge = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 8192 - 64; x < 8192; ++x)
        if (Image::Alpha(image.At(x, y)) > 128) ++inkNearRightEdge;
    EXPECT_GT(inkNearRightEdge, 100);
  }
  // Many short lines: 8192 high, with lines down to the bottom edge.
  {
    std::u16string lines;
    while (lines.size() < 512 * 1024) lines += u"弹幕\n";
    const Image image = Render(lines);
    ASSERT_EQ(image.height, 8192);
    ASSERT_LE(image.width, 256);
    int inkNearBottom = 0;
    for (int y = 8192 - 64; y < 8192; ++y)
      for (int x = 0; x < image.width; ++x)
        if (Image::Alpha(image.At(x, y)) > 128) ++inkNearBottom;
    EXPECT_GT(inkNearBottom, 100);
  }
}

}  // namespace
}  // namespace render_test

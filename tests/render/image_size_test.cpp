// Image sides from measured boxes, and the colours' alpha arithmetic.
#include <gtest/gtest.h>

#include <limits>

#include "source/image_size.h"
#include "source/text_colors.h"

namespace {

// Checks arithmetic that needs no rendering: turning a measured box and a font size into image
// sides, converting floats to ints, and turning opacity percentages into alpha bytes. Each test
// walks a table of inputs and expected results, and a trace or message names the row that failed.
// The tests share no state, so they can run in any order.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct BoxCase {
  const char* what;
  float width, height;
  int fontSize;
  int expectWidth, expectHeight;
  // The box's height after the call, since ImageSizeForBox raises it in place to a taller font: 40
  // with font 48 comes back as 48, while 33.9 with font 12 stays 33.9 although the image is 34
  // high.
  float expectBoxHeight;
};

TEST(ImageSizeForBox, FollowsTheLiftEvennessFloorAndClamp) {
  const BoxCase cases[] = {
      {"box below the floor, odd height", 10.2f, 33.9f, 12, 32, 34, 33.9f},
      {"wider than the largest side, font taller", 9000.0f, 5.0f, 12, 8192, 32, 12.0f},
      {"whole numbers, font no taller", 100.0f, 40.0f, 40, 100, 40, 40.0f},
      {"font taller than the box", 100.0f, 40.0f, 48, 100, 48, 48.0f},
      {"just short of a whole number is lifted", 99.99995f, 40.0f, 0, 100, 40, 40.0f},
      {"half a pixel truncates, then goes even", 101.5f, 40.0f, 0, 102, 40, 40.0f},
      {"outline-enlarged box", 204.0f, 54.0f, 48, 204, 54, 54.0f},
      {"odd font height goes even", 40.0f, 20.0f, 45, 40, 46, 45.0f},
      {"huge font", 40.0f, 20.0f, 100000, 40, 8192, 100000.0f},
      {"largest int font", 40.0f, 20.0f, std::numeric_limits<int>::max(), 40, 8192,
       static_cast<float>(std::numeric_limits<int>::max())},
      {"negative font", 40.0f, 20.0f, -1, 40, 32, 20.0f},
      {"NaN box (NaN outline)", kNaN, kNaN, 48, 32, 32, kNaN},
      {"infinite box", kInf, kInf, 48, 8192, 8192, kInf},
      {"negative infinite box", -kInf, -kInf, 48, 32, 48, 48.0f},
      {"huge box", 1e30f, 1e30f, 48, 8192, 8192, 1e30f},
      {"negative box, odd", -3.5f, -3.5f, -100, 32, 32, -3.5f},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    Gdiplus::RectF box(0.0f, 0.0f, c.width, c.height);
    const ImageSize size = ImageSizeForBox(box, c.fontSize);
    EXPECT_EQ(size.width, c.expectWidth);
    EXPECT_EQ(size.height, c.expectHeight);
    // NaN equals nothing, itself included, so the row that expects it needs its own check.
    if (c.expectBoxHeight != c.expectBoxHeight)
      EXPECT_NE(box.Height, box.Height);
    else
      EXPECT_EQ(box.Height, c.expectBoxHeight);
    EXPECT_EQ(box.X, 0.0f);
    EXPECT_EQ(box.Y, 0.0f);
  }
}

// Converting a float outside the int range is undefined in C++, so the ends are pinned here: 3e9
// gives the largest int32_t, -3e9 the smallest.
TEST(TruncateToInt, IsDefinedForEveryFloat) {
  const struct {
    float value;
    int32_t expect;
  } cases[] = {
      {2.9f, 2},
      {-2.9f, -2},
      {kNaN, 0},
      {kInf, std::numeric_limits<int32_t>::max()},
      {-kInf, std::numeric_limits<int32_t>::min()},
      {3e9f, std::numeric_limits<int32_t>::max()},
      {-3e9f, std::numeric_limits<int32_t>::min()},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TruncateToInt(c.value), c.expect);
  }
}

TEST(TextColors, AlphaFromOpacities) {
  const struct {
    int percent;
    unsigned alpha;
  } opacity[] = {{100, 255}, {50, 127}, {1, 2}, {0, 0}, {80, 204}};
  // Fractions are cut, not rounded: 50 percent of 255 is 127.5 and gives 127.
  for (const auto& c : opacity) EXPECT_EQ(OpacityAlpha(c.percent), c.alpha) << c.percent;

  // The result can fall below the plain product: 10 with 50 gives 10, where 255 * 0.1 * 0.5 is
  // 12.75. A text opacity of 100 leaves the outline's own alpha, so 50 gives 127.
  const struct {
    int outline, text;
    unsigned alpha;
  } outline[] = {{80, 80, 160}, {100, 100, 255}, {50, 100, 127}, {10, 50, 10}, {0, 100, 0}};
  for (const auto& c : outline)
    EXPECT_EQ(OutlineAlpha(c.outline, c.text), c.alpha) << c.outline << " with " << c.text;

  // Hand-edited opacities far outside 0 to 100 still give a defined value.
  (void)OutlineAlpha(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
  (void)OutlineAlpha(std::numeric_limits<int>::min(), 100);

  // The setting's own alpha byte never shows.
  EXPECT_EQ(ColorWithAlpha(127, static_cast<int>(0xFF123456u)), 0x7F123456u);
  EXPECT_EQ(ColorWithAlpha(0, -1), 0x00FFFFFFu);
}

}  // namespace

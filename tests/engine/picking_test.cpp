#include <gtest/gtest.h>

#include <set>

#include "source_runner.h"

namespace {

TEST(Picking, PoolIsTheNewestShowSize) {
  struct Case {
    size_t count;
    int32_t showSize;
    size_t start;
  } cases[] = {{10, 3, 7}, {10, 0, 0}, {10, -1, 0}, {10, 10, 0}, {10, 99, 0}, {0, 3, 0}, {1, 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(quendo::PickPoolStart(c.count, c.showSize), c.start)
        << c.count << " " << c.showSize;
}

TEST(Picking, ThanksStringReplacesBothPlaceholders) {
  struct Case {
    const char16_t* thanks;
    quendo::Comment comment;
    const char16_t* text;
  } cases[] = {
      {u"$user$:$content$", {u"阿杰", u"你好"}, u"阿杰:你好"},
      {u"感谢$user$！", {u"a", u"b"}, u"感谢a！"},
      {u"$content$ ($content$)", {u"", u"x"}, u"x (x)"},
      {u"no placeholders", {u"a", u"b"}, u"no placeholders"},
      {u"$user$", {u"$content$", u"c"}, u"$content$"},  // not expanded twice
      {u"$user", {u"a", u"b"}, u"$user"},
      {u"", {u"a", u"b"}, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(quendo::FormatComment(c.thanks, c.comment), c.text);
}

TEST(Picking, IntervalIsAtLeastOneSecond) {
  EXPECT_EQ(quendo::PickIntervalSeconds(0), 1);
  EXPECT_EQ(quendo::PickIntervalSeconds(-5), 1);
  EXPECT_EQ(quendo::PickIntervalSeconds(INT32_MIN), 1);
  EXPECT_EQ(quendo::PickIntervalSeconds(2), 2);
  EXPECT_EQ(quendo::PickIntervalSeconds(INT32_MAX), 86400);
}

TEST(Picking, RandomColoursAreRgbAndVary) {
  std::mt19937 rng(7);
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    uint32_t colour = quendo::RandomTextColor(rng);
    EXPECT_EQ(colour & 0xFF000000u, 0u);
    // At least one channel at full value: readable on black.
    EXPECT_TRUE((colour >> 16 & 0xFF) == 255 || (colour >> 8 & 0xFF) == 255 ||
                (colour & 0xFF) == 255);
    seen.insert(colour);
  }
  EXPECT_GT(seen.size(), 50u);
}

}  // namespace

// Which part of a long comment the renderer lays out.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "source/drawable_text.h"

namespace {

std::u16string Laid(const DrawableText& text) {
  return std::u16string(text.Chars(), text.Length());
}

constexpr int kFontSize = 56;

// How many characters of one weight start within a line's budget.
UINT Fitting(UINT weight, int fontSize = kFontSize) {
  return static_cast<UINT>(DrawableText::LineBudget(fontSize) / weight) + 1;
}

TEST(DrawableText, LeavesOrdinaryTextAlone) {
  const std::u16string samples[] = {
      u"Hello 弹幕 😀\r\nsecond line",
      std::u16string(Fitting(16) - 1, u'弹'),    // a full line of CJK
      std::u16string(DrawableText::kMaxUnits, u'i'),  // the most that is ever laid out
  };
  for (const std::u16string& sample : samples) {
    const String text(sample.c_str());
    const DrawableText drawable(text, kFontSize);
    EXPECT_FALSE(drawable.WasCut()) << sample.size();
    EXPECT_EQ(drawable.Chars(), text.Array());  // no copy
    EXPECT_EQ(drawable.Length(), text.Length());
  }

  const String empty;
  const DrawableText none(empty, kFontSize);
  EXPECT_EQ(none.Length(), 0u);
  ASSERT_NE(none.Chars(), nullptr);
  EXPECT_EQ(none.Chars()[0], 0);
}

TEST(DrawableText, CharacterClassesHaveTheirWeights) {
  const struct {
    uint32_t codePoint;
    UINT weight;
  } cases[] = {{u'a', 3},    {u' ', 3},     {u'弹', 16},   {u'あ', 16},  {0xAC00, 16},
               {0xFF21, 16}, {0x1F600, 16}, {0x20000, 16}, {0x0301, 0},  {0x200B, 0},
               {0xFE0F, 0},  {0x200A, 1},   {u'\t', 0},    {0x10000, 3}};
  for (const auto& c : cases) EXPECT_EQ(DrawableText::AdvanceWeight(c.codePoint), c.weight) << c.codePoint;
}

TEST(DrawableText, LimitsFollowTheFontHeight) {
  EXPECT_GT(DrawableText::LineBudget(12), DrawableText::LineBudget(56));
  EXPECT_GT(DrawableText::MaxLines(12), DrawableText::MaxLines(56));
  EXPECT_EQ(DrawableText::LineBudget(-28), DrawableText::LineBudget(56));
  for (int fontSize : {0, 1, -1, 56, -56, 100000, std::numeric_limits<int>::min(),
                       std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(fontSize);
    EXPECT_GE(DrawableText::LineBudget(fontSize), 40u);
    EXPECT_LE(DrawableText::LineBudget(fontSize), 8192u * 20 + 40);
    EXPECT_GE(DrawableText::MaxLines(fontSize), 2u);
    EXPECT_LE(DrawableText::MaxLines(fontSize), 8194u);
  }
  // At 56 px a full line of Arial's narrowest glyphs ("i", about 0.2 of the
  // cell wide) and of CJK (a cell wide at most) fits the budget.
  EXPECT_GE(Fitting(3), static_cast<UINT>(8192 / (56 * 0.2)));
  EXPECT_GE(Fitting(16), 8192u / 56);
}

TEST(DrawableText, CutsEachLineAndTheLineCount) {
  const UINT maxLines = DrawableText::MaxLines(kFontSize);

  // One long line of each class: the characters that start within it (at
  // a size where they are fewer than the total limit).
  const int large = 200;
  for (const auto& [unit, weight] : {std::pair<char16_t, UINT>{u'弹', 16}, {u'x', 3}}) {
    ASSERT_LT(Fitting(weight, large), DrawableText::kMaxUnits);
    const std::u16string line(3000, unit);
    const String text(line.c_str());
    const DrawableText drawable(text, large);
    EXPECT_TRUE(drawable.WasCut());
    EXPECT_EQ(Laid(drawable), line.substr(0, Fitting(weight, large)));
    EXPECT_EQ(drawable.Chars()[drawable.Length()], 0);
  }
  // Invisible marks cost nothing, and once a line is full the marks after
  // it go with it.
  {
    std::u16string line, expect;
    for (int i = 0; i < 600; ++i) line += u"弹\u0301";
    for (UINT i = 0; i < Fitting(16); ++i) expect += u"弹\u0301";
    const String text(line.c_str());
    const DrawableText drawable(text, kFontSize);
    EXPECT_EQ(Laid(drawable), expect);
  }
  // Long lines separated by each kind of break: every line keeps its
  // prefix and its break.
  {
    const std::u16string breaks[] = {u"\n", u"\r\n", u"\r", u"\u2028", u"\u2029"};
    std::u16string source, expect;
    for (const std::u16string& lineBreak : breaks) {
      source += std::u16string(Fitting(16, large) + 5, u'弹') + lineBreak;
      expect += std::u16string(Fitting(16, large), u'弹') + lineBreak;
    }
    source += u"tail";
    expect += u"tail";
    const String text(source.c_str());
    const DrawableText drawable(text, large);
    EXPECT_EQ(Laid(drawable), expect);
  }
  // Too many short lines: the first maxLines of them, without the break
  // that would start the next.
  {
    std::u16string source, expect;
    for (UINT i = 0; i < maxLines * 2; ++i) source += u"xy\n";
    for (UINT i = 0; i < maxLines; ++i) expect += i + 1 < maxLines ? u"xy\n" : u"xy";
    const String text(source.c_str());
    const DrawableText drawable(text, kFontSize);
    EXPECT_EQ(Laid(drawable), expect);
  }
}

TEST(DrawableText, NeverSplitsASurrogatePair) {
  // Emoji are wide; a lead of narrow units shifts the pairs against the
  // total limit for one of the two parities.
  for (UINT lead : {0u, 1u}) {
    SCOPED_TRACE(lead);
    std::u16string source;
    for (UINT i = 0; i < DrawableText::kMaxUnits; ++i) source += i < lead ? u"\n" : u"😀\n";
    const String text(source.c_str());
    const DrawableText drawable(text, 1);
    ASSERT_TRUE(drawable.WasCut());
    const WCHAR last = drawable.Chars()[drawable.Length() - 1];
    EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "cut between a pair's halves";
    EXPECT_EQ(Laid(drawable), source.substr(0, drawable.Length()));
  }
  // Within a line: the pair that starts within the budget is kept whole.
  std::u16string line;
  for (int i = 0; i < 1000; ++i) line += u"😀";
  const String text(line.c_str());
  const DrawableText drawable(text, kFontSize);
  EXPECT_EQ(Laid(drawable), line.substr(0, 2 * Fitting(16)));
}

TEST(DrawableText, OneMebibyteBecomesAtMostTheTotalLimit) {
  // Short lines at the loosest limits: only the total cuts.
  std::u16string source;
  while (source.size() < 512 * 1024) source += u"弹幕\n";
  const String text(source.c_str());
  const DrawableText drawable(text, 1);
  EXPECT_TRUE(drawable.WasCut());
  EXPECT_EQ(drawable.Length(), DrawableText::kMaxUnits);
  EXPECT_EQ(Laid(drawable), source.substr(0, drawable.Length()));
}

}  // namespace

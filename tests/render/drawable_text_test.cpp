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

TEST(DrawableText, LeavesOrdinaryTextAlone) {
  const String text(u"Hello 弹幕 😀\r\nsecond line");
  const DrawableText drawable(text, kFontSize);
  EXPECT_FALSE(drawable.WasCut());
  EXPECT_EQ(drawable.Chars(), text.Array());  // no copy
  EXPECT_EQ(drawable.Length(), text.Length());

  const String empty;
  const DrawableText none(empty, kFontSize);
  EXPECT_EQ(none.Length(), 0u);
  ASSERT_NE(none.Chars(), nullptr);
  EXPECT_EQ(none.Chars()[0], 0);
}

TEST(DrawableText, LimitsFollowTheFontHeight) {
  // Smaller fonts show more characters; every limit stays bounded.
  EXPECT_GT(DrawableText::UnitsPerLine(12), DrawableText::UnitsPerLine(56));
  EXPECT_GT(DrawableText::MaxLines(12), DrawableText::MaxLines(56));
  for (int fontSize : {0, 1, -1, 56, -56, 100000, std::numeric_limits<int>::min(),
                       std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(fontSize);
    EXPECT_GE(DrawableText::UnitsPerLine(fontSize), 2u);
    EXPECT_LE(DrawableText::UnitsPerLine(fontSize), 16386u);
    EXPECT_GE(DrawableText::MaxLines(fontSize), 2u);
    EXPECT_LE(DrawableText::MaxLines(fontSize), 8194u);
  }
  // Enough for a full line of the narrowest ordinary glyphs at 56 px
  // (an "i" is about 0.2 of the cell).
  EXPECT_GE(DrawableText::UnitsPerLine(56), static_cast<UINT>(8192 / (56 * 0.2)));
}

TEST(DrawableText, CutsEachLineAndTheLineCount) {
  const UINT perLine = DrawableText::UnitsPerLine(kFontSize);
  const UINT maxLines = DrawableText::MaxLines(kFontSize);

  // One long line: its prefix.
  {
    const std::u16string line(perLine * 3, u'弹');
    const String text(line.c_str());
    const DrawableText drawable(text, kFontSize);
    EXPECT_TRUE(drawable.WasCut());
    EXPECT_EQ(Laid(drawable), line.substr(0, perLine));
    EXPECT_EQ(drawable.Chars()[drawable.Length()], 0);
  }
  // Long lines separated by each kind of break: every line keeps its prefix
  // and its break.
  {
    const std::u16string breaks[] = {u"\n", u"\r\n", u"\r", u"\u2028", u"\u2029"};
    std::u16string source, expect;
    for (const std::u16string& lineBreak : breaks) {
      source += std::u16string(perLine + 5, u'a') + lineBreak;
      expect += std::u16string(perLine, u'a') + lineBreak;
    }
    source += u"tail";
    expect += u"tail";
    const String text(source.c_str());
    const DrawableText drawable(text, kFontSize);
    EXPECT_EQ(Laid(drawable), expect);
  }
  // Too many short lines: the first maxLines of them, without the break
  // that would start the next.
  {
    std::u16string source, expect;
    for (UINT i = 0; i < maxLines * 2; ++i) source += u"xy\n";
    for (UINT i = 0; i < maxLines; ++i) expect += i + 1 < maxLines ? u"xy\n" : u"xy";
    // Long enough to be looked at.
    source += std::u16string(perLine + 1, u'z');
    const String text(source.c_str());
    const DrawableText drawable(text, kFontSize);
    EXPECT_EQ(Laid(drawable), expect);
  }
}

TEST(DrawableText, NeverSplitsASurrogatePair) {
  const UINT perLine = DrawableText::UnitsPerLine(kFontSize);
  // An odd number of units before the pairs puts a pair across the limit
  // for one of the two parities.
  for (UINT lead : {0u, 1u}) {
    SCOPED_TRACE(lead);
    std::u16string source(lead, u'a');
    while (source.size() < perLine * 2) source += u"😀";
    const String text(source.c_str());
    const DrawableText drawable(text, kFontSize);
    ASSERT_TRUE(drawable.WasCut());
    ASSERT_LE(drawable.Length(), perLine);
    ASSERT_GE(drawable.Length(), perLine - 1);
    const WCHAR last = drawable.Chars()[drawable.Length() - 1];
    EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "cut between a pair's halves";
    EXPECT_EQ(Laid(drawable), source.substr(0, drawable.Length()));
  }
}

TEST(DrawableText, OneMebibyteBecomesAtMostTheTotalLimit) {
  // 512 Ki units in lines of 16, so neither the per-line limit nor the line
  // count (8194 at most) cuts before the total does.
  std::u16string source;
  while (source.size() < 512 * 1024) source += u"弹幕弹幕弹幕弹幕弹幕弹幕弹幕弹\n";
  const String text(source.c_str());
  const DrawableText drawable(text, 1);  // the loosest limits
  EXPECT_TRUE(drawable.WasCut());
  EXPECT_EQ(drawable.Length(), DrawableText::kMaxUnits);
  EXPECT_EQ(Laid(drawable), source.substr(0, drawable.Length()));
}

}  // namespace

// Outlined text is filled with the alternate rule, so any glyph whose
// contours overlap (a face drawn in overlapping strokes, or one emboldened
// by offsetting its outline) shows holes where the outline colour comes
// through. Every glyph of every shipped face, regular and bold, must cover
// the same pixels under both fill rules.
#include <gtest/gtest.h>

#include <string>

#include "face_expectations.h"
#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

// Latin, digits and punctuation, Han characters with many crossing strokes,
// and two symbols that come from fallback faces.
const char16_t kTestString[] =
    u"AaQg&8@%设置后将开始显示随机弹幕永國體鬱龍驚★😀";

constexpr float kEm = 96.0f;
constexpr int kCanvas = 176;
// Anti-aliased edges of the two fills may round apart on a few pixels.
constexpr int kAllowedPixelsPerGlyph = 6;

// Pixels at least half covered.
int CoveredDifference(const Canvas& winding, const Canvas& alternate) {
  int n = 0;
  for (size_t i = 0; i < winding.pixels.size(); ++i)
    if ((Alpha(winding.pixels[i]) >= 128) != (Alpha(alternate.pixels[i]) >= 128)) ++n;
  return n;
}

void FillGlyph(Canvas& canvas, GpFontFamily* family, INT style, const std::u16string& glyph,
               FillMode mode, float em = kEm) {
  CanvasGraphics cg(canvas);
  GpPath* path = nullptr;
  ASSERT_EQ(GdipCreatePath(mode, &path), Ok);
  RectF box(24, 8, 0, 0);
  ASSERT_EQ(GdipAddPathString(path, glyph.c_str(), static_cast<INT>(glyph.size()), family, style,
                              em, &box, nullptr),
            Ok);
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(0xFFFFFFFF, &brush);
  EXPECT_EQ(GdipFillPath(cg.graphics, brush, path), Ok);
  GdipDeleteBrush(brush);
  GdipDeletePath(path);
  cg.Finish();
}

TEST(GlyphCoverage, AlternateFillCoversWhatNonzeroFillCoversInEveryShippedFace) {
  GdiplusSession session;
  std::u16string text = kTestString;
  for (const std::u16string& face : ShippedFaceNames()) {
    for (INT style : {FontStyleRegular, FontStyleBold}) {
      GpFont* font = MakeFont(face, -static_cast<LONG>(kEm), style == FontStyleBold ? 700 : 400);
      ASSERT_NE(font, nullptr) << Utf8(face);
      GpFontFamily* family = nullptr;
      ASSERT_EQ(GdipGetFamily(font, &family), Ok);
      int failing = 0;
      std::string worst;
      for (size_t i = 0; i < text.size(); ++i) {
        size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF) ? 2 : 1;
        std::u16string glyph = text.substr(i, units);
        i += units - 1;
        Canvas winding(kCanvas, kCanvas), alternate(kCanvas, kCanvas);
        FillGlyph(winding, family, style, glyph, FillModeWinding);
        FillGlyph(alternate, family, style, glyph, FillModeAlternate);
        int difference = CoveredDifference(winding, alternate);
        if (difference > kAllowedPixelsPerGlyph) {
          ++failing;
          worst += " " + Utf8(glyph) + ":" + std::to_string(difference);
        }
      }
      EXPECT_EQ(failing, 0) << Utf8(face) << (style ? " bold" : " regular")
                            << ", pixels left empty by the alternate fill:" << worst;
      GdipDeleteFontFamily(family);
      GdipDeleteFont(font);
    }
  }
}

// A text's outline is put together from its glyphs' outlines; where glyphs
// of the text overlap one another (italic and kerned letters leaning into
// their neighbours, a combining mark over its letter, emoji beside Han
// characters, emboldened strokes meeting) the result must still leave no
// overlap empty under the alternate fill.
TEST(GlyphCoverage, TextsWhoseGlyphsOverlapLeaveNoHoleInEveryShippedFace) {
  GdiplusSession session;
  const std::u16string texts[] = {
      u"ffiffl fjord WAVE Type",  // leaning and kerned letters
      u"a\u0336b\u0336c\u0336 e\u0301\u0327",  // overlay and stacked combining marks
      u"弹😀幕★国😂",               // emoji and symbols next to Han characters
      u"一二三川州",                 // long strokes of neighbouring glyphs
  };
  constexpr float kTextEm = 48.0f;
  constexpr int kWidth = 1400, kHeight = 96;
  for (const std::u16string& face : ShippedFaceNames()) {
    for (INT style : {INT{FontStyleRegular}, INT{FontStyleBold}, INT{FontStyleItalic},
                      INT{FontStyleBold | FontStyleItalic}}) {
      GpFont* font = MakeFont(face, -static_cast<LONG>(kTextEm),
                              (style & FontStyleBold) ? 700 : 400,
                              (style & FontStyleItalic) ? 1 : 0);
      ASSERT_NE(font, nullptr) << Utf8(face);
      GpFontFamily* family = nullptr;
      ASSERT_EQ(GdipGetFamily(font, &family), Ok);
      for (const std::u16string& text : texts) {
        Canvas winding(kWidth, kHeight), alternate(kWidth, kHeight);
        FillGlyph(winding, family, style, text, FillModeWinding, kTextEm);
        FillGlyph(alternate, family, style, text, FillModeAlternate, kTextEm);
        // As for one glyph: an overlap left empty shows as many more.
        EXPECT_LE(CoveredDifference(winding, alternate), kAllowedPixelsPerGlyph)
            << Utf8(face) << " style " << style << ": " << Utf8(text);
      }
      GdipDeleteFontFamily(family);
      GdipDeleteFont(font);
    }
  }
}

}  // namespace

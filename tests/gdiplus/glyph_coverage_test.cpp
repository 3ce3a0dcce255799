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
               FillMode mode) {
  CanvasGraphics cg(canvas);
  GpPath* path = nullptr;
  ASSERT_EQ(GdipCreatePath(mode, &path), Ok);
  RectF box(24, 8, 0, 0);
  ASSERT_EQ(GdipAddPathString(path, glyph.c_str(), static_cast<INT>(glyph.size()), family, style,
                              kEm, &box, nullptr),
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

}  // namespace

// Face names: installed families and shipped aliases resolve, anything else
// fails (GDI returns no handle, GDI+ FontFamilyNotFound); heights and styles
// follow GDI; the 8-bit face name survives code page 936.
#include <gdiplus_layer.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

class FontResolution : public ::testing::Test {
 protected:
  GdiplusSession session;
  HDC dc = CreateCompatibleDC(nullptr);
  ~FontResolution() override { DeleteDC(dc); }
};

std::string ResolvedFamily(const std::u16string& face) {
  char family[128] = "untouched";
  int n = GdiplusLayer_ResolveFamily(face.c_str(), family, sizeof family);
  return n > 0 ? std::string(family) : std::string();
}

struct FaceCase {
  const char16_t* face;
  const char* family;  // "" when the face must not resolve
};

const FaceCase kFaces[] = {
    {u"Liberation Sans", "Liberation Sans"},
    {u"liberation SANS", "Liberation Sans"},
    {u"DejaVu Sans", "DejaVu Sans"},
    {u"WenQuanYi Micro Hei", "WenQuanYi Micro Hei"},
    {u"Arial", "Liberation Sans"},
    {u"arial", "Liberation Sans"},
    {u"Times New Roman", "Liberation Serif"},
    {u"Courier New", "Liberation Mono"},
    {u"宋体", "AR PL UMing CN"},
    {u"SimSun", "AR PL UMing CN"},
    {u"新宋体", "AR PL UMing CN"},
    {u"黑体", "WenQuanYi Micro Hei"},
    {u"SimHei", "WenQuanYi Micro Hei"},
    {u"微软雅黑", "WenQuanYi Micro Hei"},
    {u"Microsoft YaHei", "WenQuanYi Micro Hei"},
    {u"楷体", "AR PL UKai CN"},
    {u"KaiTi", "AR PL UKai CN"},
    // fontconfig offers a substitute for all of these: it must be refused.
    {u"NoSuchFont", ""},
    {u"Arial Black", ""},
    {u"sans-serif", ""},
    {u"仿宋", ""},
    {u"", ""},
};

TEST_F(FontResolution, FacesResolveToInstalledFamiliesOrShippedAliasesOnly) {
  ASSERT_STRNE(GdiplusLayer_FontConfigPath(), "") << "the alias file was not loaded";
  for (const FaceCase& c : kFaces) {
    std::u16string face = c.face;
    SCOPED_TRACE(ResolvedFamily(face) + " for case expecting '" + c.family + "'");
    EXPECT_EQ(ResolvedFamily(face), c.family);

    LOGFONTW lf = MakeLogFont(face, -20);
    HFONT gdiFont = CreateFontIndirectW(&lf);
    GpFont* font = reinterpret_cast<GpFont*>(0x1234);
    Status status = GdipCreateFontFromLogfontW(dc, &lf, &font);
    if (*c.family) {
      EXPECT_NE(gdiFont, nullptr);
      EXPECT_EQ(status, Ok);
      GdipDeleteFont(font);
    } else {
      EXPECT_EQ(gdiFont, nullptr);
      EXPECT_EQ(status, FontFamilyNotFound);
      EXPECT_EQ(font, reinterpret_cast<GpFont*>(0x1234)) << "out-parameter touched on failure";
    }
    if (gdiFont) {
      EXPECT_TRUE(DeleteObject(gdiFont));
    }
  }
}

TEST_F(FontResolution, GetObjectAConvertsTheFaceThroughCodePage936AndBack) {
  LOGFONTW lf = MakeLogFont(u"宋体", 56, FW_BOLD, 1, 1);
  HFONT gdiFont = CreateFontIndirectW(&lf);
  ASSERT_NE(gdiFont, nullptr);

  LOGFONTA a;
  std::memset(&a, 0x5A, sizeof a);
  ASSERT_EQ(sizeof(LOGFONTA), 60u);
  ASSERT_EQ(GetObjectA(gdiFont, 60, &a), 60);
  EXPECT_EQ(a.lfHeight, 56);
  EXPECT_EQ(a.lfWeight, FW_BOLD);
  EXPECT_EQ(a.lfItalic, 1);
  EXPECT_EQ(a.lfUnderline, 1);
  EXPECT_EQ(a.lfCharSet, GB2312_CHARSET);
  EXPECT_EQ(a.lfQuality, ANTIALIASED_QUALITY);
  const unsigned char gbk[] = {0xCB, 0xCE, 0xCC, 0xE5, 0x00};
  EXPECT_EQ(std::memcmp(a.lfFaceName, gbk, sizeof gbk), 0);

  GpFont* font = nullptr;
  ASSERT_EQ(GdipCreateFontFromLogfontA(dc, &a, &font), Ok);
  INT style = -1;
  EXPECT_EQ(GdipGetFontStyle(font, &style), Ok);
  EXPECT_EQ(style, FontStyleBold | FontStyleItalic | FontStyleUnderline);
  GpFontFamily* family = nullptr;
  EXPECT_EQ(GdipGetFamily(font, &family), Ok);
  EXPECT_EQ(GdipDeleteFontFamily(family), Ok);
  EXPECT_EQ(GdipDeleteFont(font), Ok);

  // A smaller buffer gets a prefix; no buffer asks for the size.
  LOGFONTA partial;
  std::memset(&partial, 0x5A, sizeof partial);
  EXPECT_EQ(GetObjectA(gdiFont, 8, &partial), 8);
  EXPECT_EQ(partial.lfHeight, 56);
  EXPECT_EQ(static_cast<unsigned char>(partial.lfWeight & 0xFF), 0x5A);
  EXPECT_EQ(GetObjectA(gdiFont, 0, nullptr), 60);
  EXPECT_EQ(GetObjectA(gdiFont, 0, &partial), 0);
  EXPECT_TRUE(DeleteObject(gdiFont));
  EXPECT_EQ(GetObjectA(gdiFont, 60, &partial), 0) << "deleted handle";
  EXPECT_FALSE(DeleteObject(gdiFont));
}

TEST_F(FontResolution, LongFaceNamesStayInsideTheirField) {
  // 31 characters: the longest name with room for its terminator.
  std::u16string name31(31, u'W');
  LOGFONTW lf = MakeLogFont(name31, -20);
  EXPECT_EQ(CreateFontIndirectW(&lf), nullptr);

  // A field with no terminator at all is read no further than its 32 units.
  for (int i = 0; i < LF_FACESIZE; ++i) lf.lfFaceName[i] = u'Q';
  EXPECT_EQ(CreateFontIndirectW(&lf), nullptr);
  GpFont* font = nullptr;
  EXPECT_EQ(GdipCreateFontFromLogfontW(dc, &lf, &font), FontFamilyNotFound);
  LOGFONTA a{};
  std::memset(a.lfFaceName, 'Q', LF_FACESIZE);
  EXPECT_EQ(GdipCreateFontFromLogfontA(dc, &a, &font), FontFamilyNotFound);

  // An alias's name comes back as given, not as the family it stands for.
  LOGFONTW longer = MakeLogFont(u"Microsoft YaHei", -20);
  HFONT gdiFont = CreateFontIndirectW(&longer);
  ASSERT_NE(gdiFont, nullptr);
  LOGFONTA out{};
  ASSERT_EQ(GetObjectA(gdiFont, 60, &out), 60);
  EXPECT_STREQ(out.lfFaceName, "Microsoft YaHei");
  DeleteObject(gdiFont);
}

struct HeightCase {
  LONG height;
  float minEm, maxEm;
};

TEST_F(FontResolution, HeightsFollowGdiAndAbsurdOnesAreClamped) {
  const HeightCase cases[] = {
      {-56, 56.0f, 56.0f},         // negative: the em height
      {56, 40.0f, 55.0f},          // positive: the cell, larger than the em
      {0, 12.0f, 12.0f},           // default
      {100000, 16384.0f, 16384.0f},
      {INT_MIN, 16384.0f, 16384.0f},
      {-100000, 16384.0f, 16384.0f},
  };
  for (const HeightCase& c : cases) {
    SCOPED_TRACE(c.height);
    GpFont* font = MakeFont(u"Arial", c.height);
    ASSERT_NE(font, nullptr);
    REAL em = -1;
    ASSERT_EQ(GdipGetFontSize(font, &em), Ok);
    EXPECT_GE(em, c.minEm);
    EXPECT_LE(em, c.maxEm);
    // Measuring and drawing at that size neither crash nor allocate
    // without bound.
    Status status = GenericError;
    RectF box = Measure(font, u"Hi 弹幕", &status);
    EXPECT_EQ(status, Ok);
    EXPECT_GT(box.Width, 0.0f);
    Canvas canvas(64, 64);
    DrawText(canvas, font, u"Hi 弹幕", 0xFFFFFFFF, RectF(0, 0, box.Width, box.Height));
    DrawText(canvas, font, u"Hi", 0xFFFFFFFF, RectF(0, 0, box.Width, box.Height), true);
    GdipDeleteFont(font);
  }
}

TEST_F(FontResolution, WeightItalicAndUnderlineBecomeStyleBits) {
  struct {
    LONG weight;
    BYTE italic, underline;
    INT style;
  } cases[] = {
      {0, 0, 0, FontStyleRegular},   {FW_NORMAL, 0, 0, FontStyleRegular},
      {599, 0, 0, FontStyleRegular}, {600, 0, 0, FontStyleBold},
      {FW_BOLD, 1, 0, FontStyleBoldItalic}, {0, 1, 1, FontStyleItalic | FontStyleUnderline},
  };
  for (const auto& c : cases) {
    GpFont* font = MakeFont(u"宋体", -30, c.weight, c.italic, c.underline);
    ASSERT_NE(font, nullptr);
    INT style = -1;
    EXPECT_EQ(GdipGetFontStyle(font, &style), Ok);
    EXPECT_EQ(style, c.style) << "weight " << c.weight;
    GdipDeleteFont(font);
  }
  // Bold glyphs are wider than regular ones.
  GpFont* regular = MakeFont(u"Arial", -40);
  GpFont* bold = MakeFont(u"Arial", -40, FW_BOLD);
  EXPECT_GT(Measure(bold, u"Bold Text").Width, Measure(regular, u"Bold Text").Width);
  GdipDeleteFont(regular);
  GdipDeleteFont(bold);
}

TEST_F(FontResolution, FontFromAnEmptyDeviceContextIsNotTrueType) {
  GpFont* font = reinterpret_cast<GpFont*>(0x1234);
  EXPECT_EQ(GdipCreateFontFromDC(dc, &font), NotTrueTypeFont);
  EXPECT_EQ(font, reinterpret_cast<GpFont*>(0x1234));
}

}  // namespace

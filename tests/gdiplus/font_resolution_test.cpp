// Face names: the Windows names users type and installed families resolve,
// anything else fails (GDI returns no handle, GDI+ FontFamilyNotFound); heights and styles
// follow GDI; the 8-bit face name survives code page 936.
#include <gdiplus_layer.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "face_expectations.h"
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

void ExpectResolution(HDC dc, const std::u16string& face, const std::string& family) {
  SCOPED_TRACE(Utf8(face) + " expecting '" + family + "'");
  EXPECT_EQ(ResolvedFamily(face), family);

  LOGFONTW lf = MakeLogFont(face, -20);
  HFONT gdiFont = CreateFontIndirectW(&lf);
  GpFont* font = reinterpret_cast<GpFont*>(0x1234);
  Status status = GdipCreateFontFromLogfontW(dc, &lf, &font);
  if (!family.empty()) {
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

TEST_F(FontResolution, WindowsFaceNamesResolveToTheirDebianFamilies) {
  ASSERT_STRNE(GdiplusLayer_FontNameTablePath(), "") << "the name table was not loaded";
  for (const FaceExpectation& f : WindowsFaces()) ExpectResolution(dc, f.face, f.family);
}

TEST_F(FontResolution, InstalledFamiliesResolveByTheirOwnNamesAndNothingElseDoes) {
  const struct {
    const char16_t* face;
    const char* family;  // "" when the face must not resolve
  } cases[] = {
      {u"Liberation Sans", "Liberation Sans"},
      {u"liberation SANS", "Liberation Sans"},
      {u"DejaVu Sans", "DejaVu Sans"},
      {u"Noto Sans CJK SC", "Noto Sans CJK SC"},
      // fontconfig offers a substitute for all of these: it must be refused.
      {u"NoSuchFont", ""},
      {u"sans-serif", ""},
      {u"方正舒体", ""},
      {u"", ""},
      // A name that looks like a file is a name, and no family has it.
      {u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ""},
      {u"C:\\Windows\\Fonts\\simsun.ttc", ""},
      {u"../../../etc/passwd", ""},
      {u"Arial,DejaVu Sans", ""},
      // Unpaired surrogates become U+FFFD: no family is named so.
      {u"Arial\xD800", ""},
      {u"\xDC00\xD800", ""},
  };
  for (const auto& c : cases) ExpectResolution(dc, c.face, c.family);
}

TEST_F(FontResolution, BoldOfChineseSansAndSerifNamesIsARealBoldFace) {
  for (const FaceExpectation& f : WindowsFaces()) {
    if (f.kind != FaceKind::CjkSans && f.kind != FaceKind::CjkSerif && f.kind != FaceKind::Kai)
      continue;
    std::u16string face = f.face;
    SCOPED_TRACE(Utf8(face));
    char regular[512] = "", bold[512] = "";
    BOOL regularSynthetic = TRUE, boldSynthetic = TRUE;
    ASSERT_GT(GdiplusLayer_FaceFile(face.c_str(), FALSE, regular, sizeof regular,
                                    &regularSynthetic), 0);
    ASSERT_GT(GdiplusLayer_FaceFile(face.c_str(), TRUE, bold, sizeof bold, &boldSynthetic), 0);
    EXPECT_FALSE(regularSynthetic);
    EXPECT_STRNE(regular, bold) << "bold drawn from the regular file";
    // Kai faces without a bold weight are emboldened; the one shipped has one.
    EXPECT_FALSE(boldSynthetic) << bold;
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

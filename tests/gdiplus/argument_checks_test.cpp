// Every export refuses bad arguments with the real status (or null/FALSE for
// GDI) and leaves its out-parameters alone; nothing works before start-up.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace gdiplus_test;

namespace {

template <typename T>
T* Sentinel() {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(0xDEADBEEF));
}

TEST(GdiplusStartupState, CallsBeforeStartupFailAndStartupsNest) {
  GpSolidFill* brush = Sentinel<GpSolidFill>();
  EXPECT_EQ(GdipCreateSolidFill(0xFF000000, &brush), GdiplusNotInitialized);
  EXPECT_EQ(brush, Sentinel<GpSolidFill>());
  GpStringFormat* format = nullptr;
  EXPECT_EQ(GdipStringFormatGetGenericTypographic(&format), GdiplusNotInitialized);
  EXPECT_EQ(GdipDeleteBrush(nullptr), GdiplusNotInitialized);

  GdiplusStartupInput input;
  ULONG_PTR first = 0, second = 0;
  EXPECT_EQ(GdiplusStartup(nullptr, &input, nullptr), InvalidParameter);
  EXPECT_EQ(GdiplusStartup(&first, nullptr, nullptr), InvalidParameter);
  GdiplusStartupInput wrongVersion;
  wrongVersion.GdiplusVersion = 7;
  EXPECT_EQ(GdiplusStartup(&first, &wrongVersion, nullptr), UnsupportedGdiplusVersion);
  ASSERT_EQ(GdiplusStartup(&first, &input, nullptr), Ok);
  ASSERT_EQ(GdiplusStartup(&second, &input, nullptr), Ok);
  EXPECT_NE(first, second);
  GdiplusShutdown(first);
  ASSERT_EQ(GdipCreateSolidFill(0xFF000000, &brush), Ok) << "one start-up still active";
  EXPECT_EQ(GdipDeleteBrush(brush), Ok);
  GdiplusShutdown(second);
  GdiplusShutdown(second);  // unknown token: ignored
  EXPECT_EQ(GdipCreateSolidFill(0xFF000000, &brush), GdiplusNotInitialized);
}

class ArgumentChecks : public ::testing::Test {
 protected:
  GdiplusSession session;
  HDC dc = CreateCompatibleDC(nullptr);
  GpFont* font = MakeFont(u"Arial", -20);
  GpStringFormat* format = MakePluginFormat();
  Canvas canvas{8, 8};
  GpBitmap* bitmap = nullptr;
  GpGraphics* graphics = nullptr;
  GpSolidFill* brush = nullptr;
  GpPen* pen = nullptr;
  GpPath* path = nullptr;
  GpFontFamily* family = nullptr;

  void SetUp() override {
    ASSERT_TRUE(session.started());
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(GdipCreateBitmapFromScan0(8, 8, 32, PixelFormat32bppARGB, canvas.bytes(), &bitmap),
              Ok);
    ASSERT_EQ(GdipGetImageGraphicsContext(bitmap, &graphics), Ok);
    ASSERT_EQ(GdipCreateSolidFill(0xFF00FF00, &brush), Ok);
    ASSERT_EQ(GdipCreatePen1(0xFF000000, 2, UnitWorld, &pen), Ok);
    ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
    ASSERT_EQ(GdipGetFamily(font, &family), Ok);
  }
  ~ArgumentChecks() override {
    GdipDeleteFontFamily(family);
    GdipDeletePath(path);
    GdipDeletePen(pen);
    GdipDeleteBrush(brush);
    GdipDeleteGraphics(graphics);
    GdipDisposeImage(bitmap);
    GdipDeleteStringFormat(format);
    GdipDeleteFont(font);
    DeleteDC(dc);
  }
};

struct StatusCase {
  const char* call;
  std::function<Status()> run;
  Status expected;
};

TEST_F(ArgumentChecks, BadArgumentsGetTheirStatusAndOutParametersStayUntouched) {
  const WCHAR* text = u"abc";
  RectF rect(0, 0, 0, 0);
  RectF nanRect(0, 0, std::nanf(""), 0);
  LOGFONTW lf = MakeLogFont(u"Arial", -20);
  LOGFONTA lfa{};
  lfa.lfHeight = -20;
  GpFont* outFont = Sentinel<GpFont>();
  GpFontFamily* outFamily = Sentinel<GpFontFamily>();
  GpStringFormat* outFormat = Sentinel<GpStringFormat>();
  GpGraphics* outGraphics = Sentinel<GpGraphics>();
  GpBitmap* outBitmap = Sentinel<GpBitmap>();
  GpSolidFill* outBrush = Sentinel<GpSolidFill>();
  GpPen* outPen = Sentinel<GpPen>();
  GpPath* outPath = Sentinel<GpPath>();
  REAL outSize = -7;
  INT outInt = -7;
  RectF outBox(-7, -7, -7, -7);
  HDC notADc = reinterpret_cast<HDC>(&outInt);
  // A live object of the wrong kind is refused, not misread.
  auto* brushAsFont = reinterpret_cast<GpFont*>(brush);
  auto* fontAsGraphics = reinterpret_cast<GpGraphics*>(font);

  const StatusCase cases[] = {
      {"GenericTypographic(null)", [&] { return GdipStringFormatGetGenericTypographic(nullptr); }, InvalidParameter},
      {"Clone(null, out)", [&] { return GdipCloneStringFormat(nullptr, &outFormat); }, InvalidParameter},
      {"Clone(format, null)", [&] { return GdipCloneStringFormat(format, nullptr); }, InvalidParameter},
      {"SetFlags(null)", [&] { return GdipSetStringFormatFlags(nullptr, 0); }, InvalidParameter},
      {"SetFlags(unknown bit)", [&] { return GdipSetStringFormatFlags(format, 0x10000); }, InvalidParameter},
      {"GetFlags(format, null)", [&] { return GdipGetStringFormatFlags(format, nullptr); }, InvalidParameter},
      {"SetTrimming(9)", [&] { return GdipSetStringFormatTrimming(format, StringTrimming(9)); }, InvalidParameter},
      {"DeleteStringFormat(null)", [&] { return GdipDeleteStringFormat(nullptr); }, InvalidParameter},
      {"FontFromLogfontW(null dc)", [&] { return GdipCreateFontFromLogfontW(nullptr, &lf, &outFont); }, InvalidParameter},
      {"FontFromLogfontW(bad dc)", [&] { return GdipCreateFontFromLogfontW(notADc, &lf, &outFont); }, InvalidParameter},
      {"FontFromLogfontW(null lf)", [&] { return GdipCreateFontFromLogfontW(dc, nullptr, &outFont); }, InvalidParameter},
      {"FontFromLogfontW(null out)", [&] { return GdipCreateFontFromLogfontW(dc, &lf, nullptr); }, InvalidParameter},
      {"FontFromLogfontA(empty face)", [&] { return GdipCreateFontFromLogfontA(dc, &lfa, &outFont); }, FontFamilyNotFound},
      {"FontFromLogfontA(null lf)", [&] { return GdipCreateFontFromLogfontA(dc, nullptr, &outFont); }, InvalidParameter},
      {"FontFromDC(null)", [&] { return GdipCreateFontFromDC(nullptr, &outFont); }, InvalidParameter},
      {"GetFamily(null)", [&] { return GdipGetFamily(nullptr, &outFamily); }, InvalidParameter},
      {"GetFamily(brush)", [&] { return GdipGetFamily(brushAsFont, &outFamily); }, InvalidParameter},
      {"GetFontSize(font, null)", [&] { return GdipGetFontSize(font, nullptr); }, InvalidParameter},
      {"GetFontSize(null)", [&] { return GdipGetFontSize(nullptr, &outSize); }, InvalidParameter},
      {"GetFontStyle(null)", [&] { return GdipGetFontStyle(nullptr, &outInt); }, InvalidParameter},
      {"DeleteFontFamily(null)", [&] { return GdipDeleteFontFamily(nullptr); }, InvalidParameter},
      {"DeleteFont(null)", [&] { return GdipDeleteFont(nullptr); }, InvalidParameter},
      {"CreateFromHDC(null)", [&] { return GdipCreateFromHDC(nullptr, &outGraphics); }, InvalidParameter},
      {"CreateFromHDC(bad dc)", [&] { return GdipCreateFromHDC(notADc, &outGraphics); }, InvalidParameter},
      {"CreateFromHDC(dc, null)", [&] { return GdipCreateFromHDC(dc, nullptr); }, InvalidParameter},
      {"ImageGraphics(null)", [&] { return GdipGetImageGraphicsContext(nullptr, &outGraphics); }, InvalidParameter},
      {"DeleteGraphics(null)", [&] { return GdipDeleteGraphics(nullptr); }, InvalidParameter},
      {"DeleteGraphics(font)", [&] { return GdipDeleteGraphics(fontAsGraphics); }, InvalidParameter},
      {"TextHint(7)", [&] { return GdipSetTextRenderingHint(graphics, TextRenderingHint(7)); }, InvalidParameter},
      {"Compositing(2)", [&] { return GdipSetCompositingMode(graphics, CompositingMode(2)); }, InvalidParameter},
      {"Smoothing(Invalid)", [&] { return GdipSetSmoothingMode(graphics, SmoothingModeInvalid); }, InvalidParameter},
      {"Measure(null graphics)", [&] { return GdipMeasureString(nullptr, text, -1, font, &rect, format, &outBox, &outInt, &outInt); }, InvalidParameter},
      {"Measure(null text)", [&] { return GdipMeasureString(graphics, nullptr, -1, font, &rect, format, &outBox, nullptr, nullptr); }, InvalidParameter},
      {"Measure(null font)", [&] { return GdipMeasureString(graphics, text, -1, nullptr, &rect, format, &outBox, nullptr, nullptr); }, InvalidParameter},
      {"Measure(null rect)", [&] { return GdipMeasureString(graphics, text, -1, font, nullptr, format, &outBox, nullptr, nullptr); }, InvalidParameter},
      {"Measure(null box)", [&] { return GdipMeasureString(graphics, text, -1, font, &rect, format, nullptr, nullptr, nullptr); }, InvalidParameter},
      {"Measure(length -2)", [&] { return GdipMeasureString(graphics, text, -2, font, &rect, format, &outBox, nullptr, nullptr); }, InvalidParameter},
      {"Measure(NaN rect)", [&] { return GdipMeasureString(graphics, text, -1, font, &nanRect, format, &outBox, nullptr, nullptr); }, InvalidParameter},
      {"Clear(null)", [&] { return GdipGraphicsClear(nullptr, 0); }, InvalidParameter},
      {"FillRectangle(null brush)", [&] { return GdipFillRectangle(graphics, nullptr, 0, 0, 1, 1); }, InvalidParameter},
      {"FillRectangle(NaN)", [&] { return GdipFillRectangle(graphics, brush, std::nanf(""), 0, 1, 1); }, InvalidParameter},
      {"DrawString(null brush)", [&] { return GdipDrawString(graphics, text, -1, font, &rect, format, nullptr); }, InvalidParameter},
      {"DrawString(null font)", [&] { return GdipDrawString(graphics, text, -1, nullptr, &rect, format, brush); }, InvalidParameter},
      {"DrawString(null text)", [&] { return GdipDrawString(graphics, nullptr, -1, font, &rect, format, brush); }, InvalidParameter},
      {"Scan0(width 0)", [&] { return GdipCreateBitmapFromScan0(0, 8, 32, PixelFormat32bppARGB, canvas.bytes(), &outBitmap); }, InvalidParameter},
      {"Scan0(height -1)", [&] { return GdipCreateBitmapFromScan0(8, -1, 32, PixelFormat32bppARGB, canvas.bytes(), &outBitmap); }, InvalidParameter},
      {"Scan0(stride too small)", [&] { return GdipCreateBitmapFromScan0(8, 8, 28, PixelFormat32bppARGB, canvas.bytes(), &outBitmap); }, InvalidParameter},
      {"Scan0(stride unaligned)", [&] { return GdipCreateBitmapFromScan0(8, 1, 34, PixelFormat32bppARGB, canvas.bytes(), &outBitmap); }, InvalidParameter},
      {"Scan0(32bppPARGB)", [&] { return GdipCreateBitmapFromScan0(8, 8, 32, 0x000E200B, canvas.bytes(), &outBitmap); }, NotImplemented},
      {"Scan0(24bppRGB)", [&] { return GdipCreateBitmapFromScan0(8, 8, 32, 0x00021808, canvas.bytes(), &outBitmap); }, NotImplemented},
      {"Scan0(garbage format)", [&] { return GdipCreateBitmapFromScan0(8, 8, 32, 12345, canvas.bytes(), &outBitmap); }, InvalidParameter},
      {"Scan0(INT_MAX width)", [&] { return GdipCreateBitmapFromScan0(INT_MAX, 8, 32, PixelFormat32bppARGB, canvas.bytes(), &outBitmap); }, InvalidParameter},
      {"Scan0(null out)", [&] { return GdipCreateBitmapFromScan0(8, 8, 32, PixelFormat32bppARGB, canvas.bytes(), nullptr); }, InvalidParameter},
      {"DisposeImage(null)", [&] { return GdipDisposeImage(nullptr); }, InvalidParameter},
      {"SolidFill(null)", [&] { return GdipCreateSolidFill(0, nullptr); }, InvalidParameter},
      {"DeleteBrush(null)", [&] { return GdipDeleteBrush(nullptr); }, InvalidParameter},
      {"CreatePath(mode 5)", [&] { return GdipCreatePath(FillMode(5), &outPath); }, InvalidParameter},
      {"AddPathString(null family)", [&] { return GdipAddPathString(path, text, -1, nullptr, 0, 20, &rect, format); }, InvalidParameter},
      {"AddPathString(em 0)", [&] { return GdipAddPathString(path, text, -1, family, 0, 0, &rect, format); }, InvalidParameter},
      {"AddPathString(em NaN)", [&] { return GdipAddPathString(path, text, -1, family, 0, std::nanf(""), &rect, format); }, InvalidParameter},
      {"AddPathString(style 16)", [&] { return GdipAddPathString(path, text, -1, family, 16, 20, &rect, format); }, InvalidParameter},
      {"AddPathString(null rect)", [&] { return GdipAddPathString(path, text, -1, family, 0, 20, nullptr, format); }, InvalidParameter},
      {"DrawPath(null pen)", [&] { return GdipDrawPath(graphics, nullptr, path); }, InvalidParameter},
      {"DrawPath(null path)", [&] { return GdipDrawPath(graphics, pen, nullptr); }, InvalidParameter},
      {"FillPath(null brush)", [&] { return GdipFillPath(graphics, nullptr, path); }, InvalidParameter},
      {"DeletePath(null)", [&] { return GdipDeletePath(nullptr); }, InvalidParameter},
      {"CreatePen1(NaN width)", [&] { return GdipCreatePen1(0, std::nanf(""), UnitWorld, &outPen); }, InvalidParameter},
      {"CreatePen1(negative)", [&] { return GdipCreatePen1(0, -1, UnitWorld, &outPen); }, InvalidParameter},
      {"CreatePen1(unit 9)", [&] { return GdipCreatePen1(0, 1, Unit(9), &outPen); }, InvalidParameter},
      {"CreatePen1(points)", [&] { return GdipCreatePen1(0, 1, UnitPoint, &outPen); }, NotImplemented},
      {"CreatePen1(null)", [&] { return GdipCreatePen1(0, 1, UnitWorld, nullptr); }, InvalidParameter},
      {"SetPenLineJoin(7)", [&] { return GdipSetPenLineJoin(pen, LineJoin(7)); }, InvalidParameter},
      {"SetPenLineJoin(null)", [&] { return GdipSetPenLineJoin(nullptr, LineJoinRound); }, InvalidParameter},
      {"DeletePen(null)", [&] { return GdipDeletePen(nullptr); }, InvalidParameter},
  };
  for (const StatusCase& c : cases) EXPECT_EQ(c.run(), c.expected) << c.call;

  EXPECT_EQ(outFont, Sentinel<GpFont>());
  EXPECT_EQ(outFamily, Sentinel<GpFontFamily>());
  EXPECT_EQ(outFormat, Sentinel<GpStringFormat>());
  EXPECT_EQ(outGraphics, Sentinel<GpGraphics>());
  EXPECT_EQ(outBitmap, Sentinel<GpBitmap>());
  EXPECT_EQ(outBrush, Sentinel<GpSolidFill>());
  EXPECT_EQ(outPen, Sentinel<GpPen>());
  EXPECT_EQ(outPath, Sentinel<GpPath>());
  EXPECT_EQ(outSize, -7);
  EXPECT_EQ(outInt, -7);
  EXPECT_EQ(outBox.X, -7);
  EXPECT_EQ(outBox.Width, -7);
}

TEST_F(ArgumentChecks, GenericTypographicFormatIsSharedAndSurvivesDeletion) {
  GpStringFormat* generic = nullptr;
  GpStringFormat* again = nullptr;
  ASSERT_EQ(GdipStringFormatGetGenericTypographic(&generic), Ok);
  INT flags = 0;
  ASSERT_EQ(GdipGetStringFormatFlags(generic, &flags), Ok);
  EXPECT_EQ(flags, StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit |
                       StringFormatFlagsNoClip);
  EXPECT_EQ(GdipDeleteStringFormat(generic), Ok);
  ASSERT_EQ(GdipStringFormatGetGenericTypographic(&again), Ok);
  EXPECT_EQ(again, generic);
  EXPECT_EQ(GdipGetStringFormatFlags(again, &flags), Ok);

  // A clone is independent of the shared format.
  GpStringFormat* clone = nullptr;
  ASSERT_EQ(GdipCloneStringFormat(generic, &clone), Ok);
  EXPECT_EQ(GdipSetStringFormatFlags(clone, 0x804), Ok);
  EXPECT_EQ(GdipGetStringFormatFlags(clone, &flags), Ok);
  EXPECT_EQ(flags, 0x804);
  EXPECT_EQ(GdipGetStringFormatFlags(generic, &flags), Ok);
  EXPECT_EQ(flags, 0x6004);
  EXPECT_EQ(GdipDeleteStringFormat(clone), Ok);
}

struct DibCase {
  const char* what;
  LONG width, height;
  WORD bits;
  DWORD compression;
  bool valid;
};

TEST_F(ArgumentChecks, DibSectionsAreZeroedMemoryWithinLimits) {
  const DibCase cases[] = {
      {"top-down 32-bit", 64, -32, 32, BI_RGB, true},
      {"bottom-up 32-bit", 64, 32, 32, BI_RGB, true},
      {"largest", 8192, 8192, 32, BI_RGB, true},
      {"too wide", 8193, 32, 32, BI_RGB, false},
      {"too high", 32, -8193, 32, BI_RGB, false},
      {"INT_MIN high", 32, INT_MIN, 32, BI_RGB, false},
      {"INT_MAX wide", INT_MAX, 1, 32, BI_RGB, false},
      {"zero width", 0, 32, 32, BI_RGB, false},
      {"negative width", -4, 32, 32, BI_RGB, false},
      {"zero height", 32, 0, 32, BI_RGB, false},
      {"24-bit", 32, 32, 24, BI_RGB, false},
      {"compressed", 32, 32, 32, 3, false},
  };
  for (const DibCase& c : cases) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = c.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = c.bits;
    info.bmiHeader.biCompression = c.compression;
    void* bits = Sentinel<void>();
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!c.valid) {
      EXPECT_EQ(dib, nullptr) << c.what;
      EXPECT_EQ(bits, nullptr) << c.what << ": a failed call leaves no stale pointer";
      continue;
    }
    ASSERT_NE(dib, nullptr) << c.what;
    ASSERT_NE(bits, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(bits);
    size_t size = size_t(c.width) * size_t(c.height < 0 ? -c.height : c.height) * 4;
    size_t nonZero = 0;
    for (size_t i = 0; i < size; i += 61) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0u) << c.what;
    EXPECT_EQ(bytes[size - 1], 0);
    EXPECT_TRUE(DeleteObject(dib));
    EXPECT_FALSE(DeleteObject(dib)) << "deleted twice";
  }
  BITMAPINFO info{};
  void* bits = nullptr;
  EXPECT_EQ(CreateDIBSection(dc, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr)
      << "biSize 0";
}

TEST_F(ArgumentChecks, GdiHandlesAreCheckedBeforeUse) {
  int local = 0;
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_FALSE(DeleteObject(&local));
  EXPECT_FALSE(DeleteObject(dc)) << "device contexts go through DeleteDC";
  EXPECT_EQ(GetObjectA(&local, 60, &local), 0);
  EXPECT_EQ(GetObjectA(dc, 60, &local), 0);
  EXPECT_EQ(CreateCompatibleDC(reinterpret_cast<HDC>(&local)), nullptr);
  HDC second = CreateCompatibleDC(dc);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_FALSE(DeleteDC(second));
  EXPECT_FALSE(DeleteDC(nullptr));
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

}  // namespace

namespace {

size_t CountOf(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// An unsupported case is said once per kind, however often it is asked,
// and still returns NotImplemented. (Formats and units no other test of
// this process asks for.)
TEST_F(ArgumentChecks, UnsupportedCasesLogOncePerKind) {
  Canvas canvas(8, 8);
  GpBitmap* bitmap = nullptr;
  GpPen* pen = nullptr;
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(GdipCreateBitmapFromScan0(8, 8, 32, 0x00021005, canvas.bytes(), &bitmap),
              NotImplemented);
    EXPECT_EQ(GdipCreateBitmapFromScan0(8, 8, 32, 0x0034400D, canvas.bytes(), &bitmap),
              NotImplemented);
    EXPECT_EQ(GdipCreatePen1(0, 1, UnitInch, &pen), NotImplemented);
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(CountOf(log, "not implemented"), 3u) << log;
  EXPECT_EQ(CountOf(log, "pixel format 0x00021005"), 1u) << log;
  EXPECT_EQ(CountOf(log, "pixel format 0x0034400D"), 1u) << log;
  EXPECT_EQ(CountOf(log, "GdipCreatePen1: pen width in unit 4"), 1u) << log;
  EXPECT_EQ(bitmap, nullptr);
  EXPECT_EQ(pen, nullptr);
}

}  // namespace

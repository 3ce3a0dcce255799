#include "gdiplus_fixture.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace gdiplus_test {

GdiplusSession::GdiplusSession() {
  GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, &input, nullptr) == Ok) token_ = token;
}

GdiplusSession::~GdiplusSession() {
  if (token_) GdiplusShutdown(token_);
}

LOGFONTW MakeLogFont(const std::u16string& face, LONG height, LONG weight, BYTE italic,
                     BYTE underline) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfCharSet = GB2312_CHARSET;
  lf.lfQuality = ANTIALIASED_QUALITY;
  for (size_t i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

GpFont* MakeFont(const std::u16string& face, LONG height, LONG weight, BYTE italic,
                 BYTE underline) {
  LOGFONTW lf = MakeLogFont(face, height, weight, italic, underline);
  HDC dc = CreateCompatibleDC(nullptr);
  GpFont* font = nullptr;
  if (GdipCreateFontFromLogfontW(dc, &lf, &font) != Ok) font = nullptr;
  DeleteDC(dc);
  return font;
}

GpStringFormat* MakePluginFormat() {
  GpStringFormat* generic = nullptr;
  GpStringFormat* format = nullptr;
  GdipStringFormatGetGenericTypographic(&generic);
  GdipCloneStringFormat(generic, &format);
  GdipSetStringFormatFlags(format, 0x804);
  GdipSetStringFormatTrimming(format, StringTrimmingWord);
  return format;
}

RectF Measure(GpFont* font, const std::u16string& text, Status* status) {
  HDC dc = CreateCompatibleDC(nullptr);
  GpGraphics* g = nullptr;
  GdipCreateFromHDC(dc, &g);
  GdipSetTextRenderingHint(g, TextRenderingHintAntiAlias);
  GpStringFormat* format = MakePluginFormat();
  RectF layout(0, 0, 0, 0), box;
  Status s = GdipMeasureString(g, text.c_str(), static_cast<INT>(text.size()), font, &layout,
                               format, &box, nullptr, nullptr);
  if (status) *status = s;
  GdipDeleteStringFormat(format);
  GdipDeleteGraphics(g);
  DeleteDC(dc);
  return box;
}

CanvasGraphics::CanvasGraphics(Canvas& canvas) {
  GdipCreateBitmapFromScan0(canvas.width, canvas.height, canvas.width * 4, PixelFormat32bppARGB,
                            canvas.bytes(), &bitmap);
  GdipGetImageGraphicsContext(bitmap, &graphics);
  GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
  GdipSetCompositingMode(graphics, CompositingModeSourceOver);
  GdipSetSmoothingMode(graphics, SmoothingModeAntiAlias);
}

CanvasGraphics::~CanvasGraphics() { Finish(); }

void CanvasGraphics::Finish() {
  if (graphics) GdipDeleteGraphics(graphics);
  if (bitmap) GdipDisposeImage(bitmap);
  graphics = nullptr;
  bitmap = nullptr;
}

void DrawText(Canvas& canvas, GpFont* font, const std::u16string& text, ARGB color, RectF box,
              bool outline, ARGB outlineColor, float outlineWidth) {
  CanvasGraphics cg(canvas);
  GpStringFormat* format = MakePluginFormat();
  GpSolidFill* brush = nullptr;
  GdipCreateSolidFill(color, &brush);
  if (!outline) {
    GdipDrawString(cg.graphics, text.c_str(), -1, font, &box, format, brush);
  } else {
    GpPath* path = nullptr;
    GpFontFamily* family = nullptr;
    REAL size = 0;
    INT style = 0;
    GdipCreatePath(FillModeAlternate, &path);
    GdipGetFamily(font, &family);
    GdipGetFontSize(font, &size);
    GdipGetFontStyle(font, &style);
    GdipAddPathString(path, text.c_str(), -1, family, style, size, &box, format);
    GpPen* pen = nullptr;
    GdipCreatePen1(outlineColor, outlineWidth, UnitWorld, &pen);
    GdipSetPenLineJoin(pen, LineJoinRound);
    GdipDrawPath(cg.graphics, pen, path);
    GdipFillPath(cg.graphics, brush, path);
    GdipDeletePen(pen);
    GdipDeletePath(path);
    GdipDeleteFontFamily(family);
  }
  GdipDeleteBrush(brush);
  GdipDeleteStringFormat(format);
  cg.Finish();
}

int CountPixels(const Canvas& canvas, bool (*pred)(uint32_t)) {
  int n = 0;
  for (uint32_t p : canvas.pixels) n += pred(p) ? 1 : 0;
  return n;
}

}  // namespace gdiplus_test

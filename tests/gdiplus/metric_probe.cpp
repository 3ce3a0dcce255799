// Prints what GDI+ measures for the test strings in each shipped face, so
// that the same program built for Linux (on the graphics layer) and for
// Windows (on the system's GDI+, run under Wine) can be compared line by
// line (scripts/compare-metrics). One source for both builds: it uses only
// the flat API that both headers declare.
//
// Output, one tab-separated line each:
//   family  <face> <style> <em height> <cell ascent> <cell descent> <line spacing>
//   size    <face> <style> <lfHeight> <em size of the LOGFONT's font, 0: none>
//   measure <face> <style> <em size> <string number> <width> <height> <lines>
//           <characters> <1 when the string's Han characters are not the face's>
// with the face name in UTF-8, style 0 (regular) or 1 (bold), sizes in pixels
// to two decimals. A family that cannot be made prints "missing <face>".
#include <windows.h>
#include <gdiplus.h>

#include <code_point_decoding.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// One name for each family of the face-name table, and whether the face
// has Han characters of its own.
const struct {
  const char16_t* name;
  bool han;
} kFaces[] = {
    {u"Arial", false},   {u"Times New Roman", false}, {u"Courier New", false},
    {u"Calibri", false}, {u"Cambria", false},         {u"Consolas", false},
    {u"Georgia", false}, {u"Impact", false},          {u"Segoe UI", false},
    {u"Comic Sans MS", false}, {u"微软雅黑", true},   {u"宋体", true},
    {u"楷体", true},     {u"微軟正黑體", true},       {u"PMingLiU", true},
};

const struct {
  const char16_t* text;
  bool han;
} kStrings[] = {
    {u"Hello, World", false},
    {u"设置后将开始显示随机弹幕", true},
    {u"Mixed 弹幕 123 混排", true},
    {u"第一行\n第二行", true},
};

// LOGFONT heights (em, cell) for the em sizes they make, and em sizes in
// pixels for measuring.
const LONG kHeights[] = {-40, 48};
const REAL kEmSizes[] = {24, 40, 43};

const WCHAR* Wide(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

size_t Length(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

GpFont* MakeFont(HDC dc, const char16_t* face, LONG height, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  // Under Wine a GB2312 request makes its font mapper pass over every face
  // without that code page, Latin ones included: ask for the face itself.
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = ANTIALIASED_QUALITY;
  for (size_t i = 0; face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  GpFont* font = nullptr;
  if (GdipCreateFontFromLogfontW(dc, &lf, &font) != Ok) return nullptr;
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the faces named on the command line (UTF-8), when any are.
  std::vector<std::u16string> only;
  for (int i = 1; i < argc; ++i) only.push_back(code_point_decoding::Utf8ToUtf16(argv[i]));
  GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (GdiplusStartup(&token, &input, nullptr) != Ok) {
    std::printf("GdiplusStartup failed\n");
    return 1;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  GpGraphics* graphics = nullptr;
  GdipCreateFromHDC(dc, &graphics);
  GdipSetTextRenderingHint(graphics, TextRenderingHintAntiAlias);
  // The plug-in's format: generic typographic, NoFitBlackBox and
  // MeasureTrailingSpaces, word trimming.
  GpStringFormat* generic = nullptr;
  GpStringFormat* format = nullptr;
  GdipStringFormatGetGenericTypographic(&generic);
  GdipCloneStringFormat(generic, &format);
  GdipSetStringFormatFlags(format, 0x804);
  GdipSetStringFormatTrimming(format, StringTrimmingWord);

  std::vector<std::pair<std::u16string, bool>> faces;
  for (const auto& entry : kFaces) faces.emplace_back(entry.name, entry.han);
  if (!only.empty()) {
    faces.clear();
    for (const auto& name : only) faces.emplace_back(name, true);
  }
  for (const auto& entry : faces) {
    const char16_t* face = entry.first.c_str();
    std::string name = code_point_decoding::Utf16ToUtf8(entry.first);
    GpFontFamily* family = nullptr;
    if (GdipCreateFontFamilyFromName(Wide(face), nullptr, &family) != Ok) {
      std::printf("missing\t%s\n", name.c_str());
      continue;
    }
    for (int bold = 0; bold < 2; ++bold) {
      INT style = bold ? FontStyleBold : FontStyleRegular;
      UINT16 em = 0, ascent = 0, descent = 0, spacing = 0;
      GdipGetEmHeight(family, style, &em);
      GdipGetCellAscent(family, style, &ascent);
      GdipGetCellDescent(family, style, &descent);
      GdipGetLineSpacing(family, style, &spacing);
      std::printf("family\t%s\t%d\t%u\t%u\t%u\t%u\n", name.c_str(), bold, unsigned(em),
                  unsigned(ascent), unsigned(descent), unsigned(spacing));

      for (LONG height : kHeights) {
        GpFont* font = MakeFont(dc, face, height, bold != 0);
        REAL size = 0;
        if (font) GdipGetFontSize(font, &size);
        std::printf("size\t%s\t%d\t%ld\t%.2f\n", name.c_str(), bold, static_cast<long>(height),
                    size);
        if (font) GdipDeleteFont(font);
      }

      for (REAL emSize : kEmSizes) {
        GpFont* font = nullptr;
        if (GdipCreateFont(family, emSize, style, UnitPixel, &font) != Ok) continue;
        for (size_t s = 0; s < sizeof kStrings / sizeof kStrings[0]; ++s) {
          const char16_t* text = kStrings[s].text;
          RectF layout(0, 0, 0, 0), box(0, 0, 0, 0);
          INT fitted = 0, lines = 0;
          GdipMeasureString(graphics, Wide(text), static_cast<INT>(Length(text)), font, &layout,
                            format, &box, &fitted, &lines);
          std::printf("measure\t%s\t%d\t%.0f\t%zu\t%.2f\t%.2f\t%d\t%d\t%d\n", name.c_str(),
                      bold, emSize, s, box.Width, box.Height, lines, fitted,
                      kStrings[s].han && !entry.second ? 1 : 0);
        }
        GdipDeleteFont(font);
      }
    }
    GdipDeleteFontFamily(family);
  }
  GdipDeleteStringFormat(format);
  GdipDeleteGraphics(graphics);
  DeleteDC(dc);
  GdiplusShutdown(token);
  return 0;
}

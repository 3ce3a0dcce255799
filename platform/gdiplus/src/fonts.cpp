// GDI+ fonts and font families. A font is made from a LOGFONT: its face must
// resolve (see font_catalog.h), and its height follows GDI: positive is the
// cell height, negative the em height, 0 a 12 px em.
#include <gdiplus.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "font_catalog.h"
#include "gdi_handles.h"
#include "layer_state.h"
#include "objects.h"
#include "utf16_text.h"

using namespace Gdiplus;
using namespace gdiplus_layer;

namespace {

constexpr float kDefaultEmPixels = 12.0f;

// Shared by the wide and the ANSI entry points. *font is written only on success, and each font
// made here raises liveFonts, which GdipDeleteFont lowers again.
Status MakeFont(HDC hdc, const LOGFONTW& lf, GpFont** font) {
  if (!hdc || !font) return InvalidParameter;
  if (!IsLiveDeviceContext(hdc)) return InvalidParameter;
  std::string family;
  if (!ResolveFaceName(FaceNameToUtf8(lf.lfFaceName, LF_FACESIZE), &family))
    return FontFamilyNotFound;

  auto* f = new (std::nothrow) Font;
  if (!f) return OutOfMemory;
  f->key.family = family;
  // Pango is asked for regular or bold only, so weights are split at semibold: 500 stays regular,
  // 600 becomes bold.
  f->key.bold = lf.lfWeight >= 600;
  f->key.italic = lf.lfItalic != 0;
  f->underline = lf.lfUnderline != 0;
  f->strikeout = lf.lfStrikeOut != 0;
  // 64-bit so that INT_MIN negates.
  int64_t height = lf.lfHeight;
  // Height -20 is an em of 20 px. Height 20 in a face with a cell of 2288 and an em of 2048 has a
  // leading of 20 * 240 / 2288 = 2.1, rounded to 2, which leaves an em of 18.
  double em;
  if (height == 0)
    em = kDefaultEmPixels;
  else if (height < 0)
    em = static_cast<double>(-height);
  else
    em = MetricsOf(family, f->key.bold, f->key.italic).EmOfCell(static_cast<double>(height));
  // Rounding can use up a tiny cell: height 1 in a face whose cell is three times its em has a
  // leading of 0.67, rounded to 1, which leaves 0.
  if (em < 1.0) em = 1.0;
  if (em > kMaxEmPixels) {
    // Once per process: the host makes the same font on every frame.
    static std::atomic<bool> logged{false};
    // exchange returns the previous value, so only one thread finds false and logs.
    if (!logged.exchange(true))
      LogLine("font height %ld laid out at the largest em size, %.0f px",
              static_cast<long>(lf.lfHeight), static_cast<double>(kMaxEmPixels));
    em = kMaxEmPixels;
  }
  f->key.emPixels = static_cast<float>(em);
  Count().liveFonts++;
  *font = f;
  return Ok;
}

// Selects the field GetMetric returns, so that the four metric entry points share its checks.
enum class Metric { EmHeight, CellAscent, CellDescent, LineSpacing };

// The four style bits add up to 15, which is the upper limit. Underline and strikeout are accepted
// but do not affect the result, since they change no glyphs.
Status GetMetric(const GpFontFamily* family, INT style, UINT16* out, Metric which) {
  const FontFamily* f = As<FontFamily>(family);
  if (!f || !out || style < 0 || style > 15) return InvalidParameter;
  const FamilyMetrics& m =
      MetricsOf(f->family, (style & FontStyleBold) != 0, (style & FontStyleItalic) != 0);
  // Limited to 65535 because the result has 16 bits: a line spacing of 70000 would otherwise wrap
  // to 4464.
  int value = which == Metric::EmHeight     ? m.emHeight
              : which == Metric::CellAscent ? m.cellAscent
              : which == Metric::CellDescent ? m.cellDescent
                                             : m.lineSpacing;
  *out = static_cast<UINT16>(std::min(value, 0xFFFF));
  return Ok;
}

}  // namespace

namespace Gdiplus {
namespace DllExports {

GpStatus WINGDIPAPI GdipCreateFontFromLogfontW(HDC hdc, GDIPCONST LOGFONTW* logfont,
                                               GpFont** font) {
  GDIPLUS_REQUIRE_STARTED();
  // Checked here because MakeFont takes the structure by reference.
  if (!logfont) return InvalidParameter;
  return MakeFont(hdc, *logfont, font);
}

// Widens the structure and hands it to MakeFont. The numeric fields copy straight across; only the
// face name needs converting from the system's ANSI code page.
GpStatus WINGDIPAPI GdipCreateFontFromLogfontA(HDC hdc, GDIPCONST LOGFONTA* logfont,
                                               GpFont** font) {
  GDIPLUS_REQUIRE_STARTED();
  // Tested before the name is converted, so that a bad argument is reported as such and not as a
  // missing family.
  if (!logfont || !hdc || !font) return InvalidParameter;
  LOGFONTW w{};
  w.lfHeight = logfont->lfHeight;
  w.lfWidth = logfont->lfWidth;
  w.lfEscapement = logfont->lfEscapement;
  w.lfOrientation = logfont->lfOrientation;
  w.lfWeight = logfont->lfWeight;
  w.lfItalic = logfont->lfItalic;
  w.lfUnderline = logfont->lfUnderline;
  w.lfStrikeOut = logfont->lfStrikeOut;
  w.lfCharSet = logfont->lfCharSet;
  w.lfOutPrecision = logfont->lfOutPrecision;
  w.lfClipPrecision = logfont->lfClipPrecision;
  w.lfQuality = logfont->lfQuality;
  w.lfPitchAndFamily = logfont->lfPitchAndFamily;
  // Counted by hand up to the array's size, because a name that fills all of it has no terminator.
  int bytes = 0;
  while (bytes < LF_FACESIZE && logfont->lfFaceName[bytes] != 0) ++bytes;
  // MultiByteToWideChar fails on a length of zero, so an empty name skips it and stays empty in
  // the zeroed structure.
  if (bytes > 0) {
    // Given an explicit byte count, the call writes no terminator. One unit is held back for it:
    // at most 31 are written, and the zero then goes to index 31 at the latest.
    int units = MultiByteToWideChar(CP_ACP, 0, logfont->lfFaceName, bytes, w.lfFaceName,
                                    LF_FACESIZE - 1);
    if (units <= 0) return FontFamilyNotFound;
    w.lfFaceName[units] = 0;
  }
  return MakeFont(hdc, w, font);
}

// Checks its arguments and then reports the font as unusable; *font is never written.
GpStatus WINGDIPAPI GdipCreateFontFromDC(HDC hdc, GpFont** font) {
  GDIPLUS_REQUIRE_STARTED();
  if (!hdc || !font || !IsLiveDeviceContext(hdc)) return InvalidParameter;
  // Nothing is ever selected into the layer's device contexts: they hold
  // the system's stock font, a raster font GDI+ cannot use.
  return NotTrueTypeFont;
}

GpStatus WINGDIPAPI GdipCreateFontFamilyFromName(GDIPCONST WCHAR* name,
                                                 GpFontCollection* fontCollection,
                                                 GpFontFamily** fontFamily) {
  GDIPLUS_REQUIRE_STARTED();
  // Only the installed fonts can be searched, so a font collection is refused.
  if (!name || !fontFamily || fontCollection) return InvalidParameter;
  std::string family;
  // Longer than any family name fontconfig lists.
  constexpr size_t kLongestName = 256;
  if (!ResolveFaceName(FaceNameToUtf8(name, kLongestName), &family)) return FontFamilyNotFound;
  auto* result = new (std::nothrow) FontFamily;
  if (!result) return OutOfMemory;
  // Holds the family as fontconfig spells it, which may differ from the name the caller gave.
  result->family = family;
  Count().liveFontFamilies++;
  *fontFamily = result;
  return Ok;
}

GpStatus WINGDIPAPI GdipCreateFont(GDIPCONST GpFontFamily* fontFamily, REAL emSize, INT style,
                                   Unit unit, GpFont** font) {
  GDIPLUS_REQUIRE_STARTED();
  const FontFamily* family = As<FontFamily>(fontFamily);
  // NaN would slip past the test for zero or less, because every comparison with it is false;
  // isfinite catches it, and infinity too.
  if (!family || !font || !std::isfinite(emSize) || emSize <= 0 || style < 0 || style > 15)
    return InvalidParameter;
  // The layer draws at 96 dpi.
  double pixels;
  // 12 points give 16 px, while 1 inch, 300 document units and 25.4 mm each give 96 px. Units not
  // listed are refused.
  switch (static_cast<int>(unit)) {
    case UnitWorld:
    case UnitPixel: pixels = emSize; break;
    case UnitPoint: pixels = emSize * 96.0 / 72.0; break;
    case UnitInch: pixels = emSize * 96.0; break;
    case UnitDocument: pixels = emSize * 96.0 / 300.0; break;
    case UnitMillimeter: pixels = emSize * 96.0 / 25.4; break;
    default: return InvalidParameter;
  }
  auto* f = new (std::nothrow) Font;
  if (!f) return OutOfMemory;
  // Taken without another lookup, since a FontFamily gets its name from an earlier resolution.
  f->key.family = family->family;
  f->key.bold = (style & FontStyleBold) != 0;
  f->key.italic = (style & FontStyleItalic) != 0;
  f->underline = (style & FontStyleUnderline) != 0;
  f->strikeout = (style & FontStyleStrikeout) != 0;
  // Cut to the largest em without a log line. Unlike MakeFont this sets no lower bound, so 0.5 px
  // stays 0.5 px.
  f->key.emPixels = static_cast<float>(std::min(pixels, static_cast<double>(kMaxEmPixels)));
  Count().liveFonts++;
  *font = f;
  return Ok;
}

// Makes a new object with its own copy of the name. It outlives the font, and the caller must free
// it with GdipDeleteFontFamily.
GpStatus WINGDIPAPI GdipGetFamily(GpFont* font, GpFontFamily** family) {
  GDIPLUS_REQUIRE_STARTED();
  Font* f = As<Font>(font);
  if (!f || !family) return InvalidParameter;
  auto* result = new (std::nothrow) FontFamily;
  if (!result) return OutOfMemory;
  result->family = f->key.family;
  Count().liveFontFamilies++;
  *family = result;
  return Ok;
}

// Gives the em in pixels after conversion and limits, whatever unit the font was made with: one
// made at 12 points reports 16.
GpStatus WINGDIPAPI GdipGetFontSize(GpFont* font, REAL* size) {
  GDIPLUS_REQUIRE_STARTED();
  Font* f = As<Font>(font);
  if (!f || !size) return InvalidParameter;
  *size = f->key.emPixels;
  return Ok;
}

GpStatus WINGDIPAPI GdipGetFontStyle(GpFont* font, INT* style) {
  GDIPLUS_REQUIRE_STARTED();
  Font* f = As<Font>(font);
  if (!f || !style) return InvalidParameter;
  *style = f->Style();
  return Ok;
}

GpStatus WINGDIPAPI GdipDeleteFontFamily(GpFontFamily* family) {
  GDIPLUS_REQUIRE_STARTED();
  FontFamily* f = As<FontFamily>(family);
  // As gives null for a pointer it does not accept as a family, so neither the delete nor the
  // count is reached.
  if (!f) return InvalidParameter;
  delete f;
  Count().liveFontFamilies--;
  return Ok;
}

// The metrics here and below are in the face's design units; dividing by this em height turns them
// into fractions of an em.
GpStatus WINGDIPAPI GdipGetEmHeight(GDIPCONST GpFontFamily* family, INT style,
                                    UINT16* emHeight) {
  GDIPLUS_REQUIRE_STARTED();
  return GetMetric(family, style, emHeight, Metric::EmHeight);
}

GpStatus WINGDIPAPI GdipGetCellAscent(GDIPCONST GpFontFamily* family, INT style,
                                      UINT16* cellAscent) {
  GDIPLUS_REQUIRE_STARTED();
  return GetMetric(family, style, cellAscent, Metric::CellAscent);
}

// Counted downward as a positive number: a descender of -434 in the font is reported as 434.
GpStatus WINGDIPAPI GdipGetCellDescent(GDIPCONST GpFontFamily* family, INT style,
                                       UINT16* cellDescent) {
  GDIPLUS_REQUIRE_STARTED();
  return GetMetric(family, style, cellDescent, Metric::CellDescent);
}

// With a spacing of 2355 in an em of 2048, lines at 16 px lie 16 * 2355 / 2048, or about 18.4 px,
// apart.
GpStatus WINGDIPAPI GdipGetLineSpacing(GDIPCONST GpFontFamily* family, INT style,
                                       UINT16* lineSpacing) {
  GDIPLUS_REQUIRE_STARTED();
  return GetMetric(family, style, lineSpacing, Metric::LineSpacing);
}

// Families obtained through GdipGetFamily stay usable, as they share nothing with the font.
GpStatus WINGDIPAPI GdipDeleteFont(GpFont* font) {
  GDIPLUS_REQUIRE_STARTED();
  Font* f = As<Font>(font);
  if (!f) return InvalidParameter;
  delete f;
  Count().liveFonts--;
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

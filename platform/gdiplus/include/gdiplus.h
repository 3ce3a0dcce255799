// GDI+, as this code base uses it: the flat API for string formats, fonts,
// graphics contexts over device contexts and over bitmaps, brushes, pens,
// paths, text measuring and drawing.
//
// Stands in for the platform's <gdiplus.h> on Linux, written on Pango,
// Cairo, HarfBuzz, FreeType and fontconfig. Types live in namespace Gdiplus
// and flat functions in Gdiplus::DllExports, as on the platform. Only the
// 32-bit ARGB pixel format, solid brushes, round/miter pens and text paths
// are implemented; the C++ wrapper classes, images from files, regions,
// matrices and every call not declared here are left out.
//
// Text follows GDI+'s metrics: a family's em height, cell ascent, cell
// descent and line spacing are the face's head.unitsPerEm, hhea.ascender,
// -hhea.descender and their sum with hhea.lineGap (the tables Wine's GDI+
// reads); MeasureString's height, DrawString's and AddPathString's line
// advance are the line spacing scaled to the em size. DrawString clips to
// its layout rectangle unless the format has NoClip; AddPathString never
// clips. Face names resolve through the face-name table beside the library
// (see src/font_catalog.h).
#pragma once

#include <windows.h>
#include <wingdi.h>

#if defined(GDIPLUS_LAYER_BUILD)
#define GDIPLUS_LAYER_API __attribute__((visibility("default")))
#else
#define GDIPLUS_LAYER_API
#endif

#define WINGDIPAPI
#define GDIPCONST const

typedef unsigned short UINT16;

namespace Gdiplus {

typedef float REAL;
typedef DWORD ARGB;
typedef INT PixelFormat;

// The enumerations take any int: a caller may pass a value outside the named
// ones, and the layer rejects it instead of holding an invalid enum value.
enum Status : int {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};
typedef Status GpStatus;

struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL width, REAL height) : X(x), Y(y), Width(width), Height(height) {}
};

enum Unit : int {
  UnitWorld = 0,
  UnitDisplay = 1,
  UnitPixel = 2,
  UnitPoint = 3,
  UnitInch = 4,
  UnitDocument = 5,
  UnitMillimeter = 6,
};
typedef Unit GpUnit;

enum FontStyle : int {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8,
};

enum StringFormatFlags : int {
  StringFormatFlagsDirectionRightToLeft = 0x0001,
  StringFormatFlagsDirectionVertical = 0x0002,
  StringFormatFlagsNoFitBlackBox = 0x0004,
  StringFormatFlagsDisplayFormatControl = 0x0020,
  StringFormatFlagsNoFontFallback = 0x0400,
  StringFormatFlagsMeasureTrailingSpaces = 0x0800,
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsLineLimit = 0x2000,
  StringFormatFlagsNoClip = 0x4000,
};

enum StringTrimming : int {
  StringTrimmingNone = 0,
  StringTrimmingCharacter = 1,
  StringTrimmingWord = 2,
  StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4,
  StringTrimmingEllipsisPath = 5,
};

enum TextRenderingHint : int {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5,
};

enum CompositingMode : int {
  CompositingModeSourceOver = 0,
  CompositingModeSourceCopy = 1,
};

enum SmoothingMode : int {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
};

enum FillMode : int {
  FillModeAlternate = 0,
  FillModeWinding = 1,
};
typedef FillMode GpFillMode;

enum LineJoin : int {
  LineJoinMiter = 0,
  LineJoinBevel = 1,
  LineJoinRound = 2,
  LineJoinMiterClipped = 3,
};
typedef LineJoin GpLineJoin;

#define PixelFormat32bppARGB ((Gdiplus::PixelFormat)0x0026200A)

// Opaque objects, with the platform's relations between them.
class GpGraphics {};
class GpFont {};
class GpFontFamily {};
class GpFontCollection {};
class GpStringFormat {};
class GpBrush {};
class GpSolidFill : public GpBrush {};
class GpPen {};
class GpPath {};
class GpImage {};
class GpBitmap : public GpImage {};

typedef void(WINAPI* DebugEventProc)(int level, CHAR* message);

struct GdiplusStartupInput {
  UINT32 GdiplusVersion = 1;
  DebugEventProc DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

extern "C" {
GDIPLUS_LAYER_API Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                               GdiplusStartupOutput* output);
GDIPLUS_LAYER_API void WINAPI GdiplusShutdown(ULONG_PTR token);
}

namespace DllExports {
extern "C" {

GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipStringFormatGetGenericTypographic(GpStringFormat** format);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCloneStringFormat(GDIPCONST GpStringFormat* format,
                                                            GpStringFormat** newFormat);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipSetStringFormatFlags(GpStringFormat* format, INT flags);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetStringFormatFlags(GDIPCONST GpStringFormat* format,
                                                               INT* flags);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipSetStringFormatTrimming(GpStringFormat* format,
                                                                  StringTrimming trimming);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDeleteStringFormat(GpStringFormat* format);

GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreateFontFromLogfontA(HDC hdc,
                                                                 GDIPCONST LOGFONTA* logfont,
                                                                 GpFont** font);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreateFontFromLogfontW(HDC hdc,
                                                                 GDIPCONST LOGFONTW* logfont,
                                                                 GpFont** font);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreateFontFromDC(HDC hdc, GpFont** font);
// Only the installed collection: a collection given is InvalidParameter.
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreateFontFamilyFromName(
    GDIPCONST WCHAR* name, GpFontCollection* fontCollection, GpFontFamily** fontFamily);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreateFont(GDIPCONST GpFontFamily* fontFamily,
                                                     REAL emSize, INT style, Unit unit,
                                                     GpFont** font);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetFamily(GpFont* font, GpFontFamily** family);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetFontSize(GpFont* font, REAL* size);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetFontStyle(GpFont* font, INT* style);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDeleteFontFamily(GpFontFamily* family);
// A family's vertical metrics in design units (see font_catalog.h).
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetEmHeight(GDIPCONST GpFontFamily* family, INT style,
                                                      UINT16* emHeight);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetCellAscent(GDIPCONST GpFontFamily* family,
                                                        INT style, UINT16* cellAscent);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetCellDescent(GDIPCONST GpFontFamily* family,
                                                         INT style, UINT16* cellDescent);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetLineSpacing(GDIPCONST GpFontFamily* family,
                                                         INT style, UINT16* lineSpacing);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDeleteFont(GpFont* font);

GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGetImageGraphicsContext(GpImage* image,
                                                                  GpGraphics** graphics);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDeleteGraphics(GpGraphics* graphics);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipSetTextRenderingHint(GpGraphics* graphics,
                                                               TextRenderingHint mode);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipSetCompositingMode(GpGraphics* graphics,
                                                             CompositingMode mode);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipSetSmoothingMode(GpGraphics* graphics,
                                                           SmoothingMode mode);

GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipMeasureString(
    GpGraphics* graphics, GDIPCONST WCHAR* string, INT length, GDIPCONST GpFont* font,
    GDIPCONST RectF* layoutRect, GDIPCONST GpStringFormat* stringFormat, RectF* boundingBox,
    INT* codepointsFitted, INT* linesFilled);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipGraphicsClear(GpGraphics* graphics, ARGB color);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipFillRectangle(GpGraphics* graphics, GpBrush* brush,
                                                        REAL x, REAL y, REAL width, REAL height);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDrawString(GpGraphics* graphics,
                                                     GDIPCONST WCHAR* string, INT length,
                                                     GDIPCONST GpFont* font,
                                                     GDIPCONST RectF* layoutRect,
                                                     GDIPCONST GpStringFormat* stringFormat,
                                                     GDIPCONST GpBrush* brush);

GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride,
                                                                PixelFormat format, BYTE* scan0,
                                                                GpBitmap** bitmap);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDisposeImage(GpImage* image);

GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDeleteBrush(GpBrush* brush);

GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreatePath(GpFillMode fillMode, GpPath** path);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipAddPathString(GpPath* path, GDIPCONST WCHAR* string,
                                                        INT length,
                                                        GDIPCONST GpFontFamily* family,
                                                        INT style, REAL emSize,
                                                        GDIPCONST RectF* layoutRect,
                                                        GDIPCONST GpStringFormat* format);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDrawPath(GpGraphics* graphics, GpPen* pen,
                                                   GpPath* path);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipFillPath(GpGraphics* graphics, GpBrush* brush,
                                                   GpPath* path);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDeletePath(GpPath* path);

GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipCreatePen1(ARGB color, REAL width, GpUnit unit,
                                                     GpPen** pen);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipSetPenLineJoin(GpPen* pen, GpLineJoin lineJoin);
GDIPLUS_LAYER_API GpStatus WINGDIPAPI GdipDeletePen(GpPen* pen);

}  // extern "C"
}  // namespace DllExports
}  // namespace Gdiplus

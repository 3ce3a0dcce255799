// GDI, as this code base uses it: font descriptions and font handles, memory
// device contexts and DIB sections.
//
// Stands in for the platform's <wingdi.h> on Linux. Fonts are resolved by
// the graphics layer on fontconfig (see gdiplus.h); a device context is a
// plain object that carries no drawing of its own, and a DIB section is
// zero-filled memory of the described size. Palettes, regions, metafiles,
// printing and GDI drawing are left out.
#pragma once

#include <windows.h>

#if defined(GDIPLUS_LAYER_BUILD)
#define GDI_LAYER_API __attribute__((visibility("default")))
#else
#define GDI_LAYER_API
#endif

#define LF_FACESIZE 32

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_BOLD 700

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define GB2312_CHARSET 134

#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

#define BI_RGB 0
#define DIB_RGB_COLORS 0

extern "C" {

// Null when the face name names neither an installed family nor one of the
// aliases the layer ships.
GDI_LAYER_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* logFont);
// For a font handle: copies up to `size` bytes of its LOGFONTA (face name in
// the ANSI code page) and returns the bytes written; 0 on failure.
GDI_LAYER_API int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
GDI_LAYER_API HDC WINAPI CreateCompatibleDC(HDC reference);
GDI_LAYER_API BOOL WINAPI DeleteDC(HDC dc);
GDI_LAYER_API HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage,
                                              void** bits, HANDLE section, DWORD offset);
GDI_LAYER_API BOOL WINAPI DeleteObject(HGDIOBJ object);

}  // extern "C"

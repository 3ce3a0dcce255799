// Observations and helpers of the graphics layer for tests, benchmarks and
// tools. Not part of the platform's API: the plug-in never includes this
// header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <gdiplus.h>

extern "C" {

// What the layer has been asked since the process started, and how many of
// its objects are alive right now.
struct GdiplusLayerCounters {
  uint64_t measureStringCalls;
  uint64_t drawStringCalls;
  uint64_t addPathStringCalls;
  uint64_t drawPathCalls;
  uint64_t fillPathCalls;
  uint64_t fillRectangleCalls;
  uint64_t clearCalls;
  uint64_t familyLookups;     // face names resolved through fontconfig (cache misses)
  uint64_t layoutsBuilt;      // text layouts shaped (cache misses)
  uint64_t layoutCacheHits;
  uint64_t surfacesFlushed;   // bitmap graphics whose pixels were written back
  uint64_t outlinesBuilt;     // text outlines made for paths (cache misses)
  uint64_t glyphOutlinesBuilt;  // glyphs' united contours made (cache misses)
  uint64_t masksRasterised;   // coverage masks of stroked or filled paths made (cache misses)
  uint64_t picturesReused;    // cleared-then-drawn bitmaps whose kept picture was copied in
  int64_t liveGdiFonts;
  int64_t liveDeviceContexts;
  int64_t liveDibSections;
  int64_t liveFonts;
  int64_t liveFontFamilies;
  int64_t liveStringFormats;
  int64_t liveGraphics;
  int64_t liveBitmaps;
  int64_t liveBrushes;
  int64_t livePens;
  int64_t livePaths;
};

GDIPLUS_LAYER_API void GdiplusLayer_GetCounters(GdiplusLayerCounters* counters);

// The family a face name resolves to (UTF-8, NUL-terminated, cut to fit);
// returns the length written, or 0 when the name resolves to nothing.
GDIPLUS_LAYER_API int GdiplusLayer_ResolveFamily(const WCHAR* faceName, char* family,
                                                 int familySize);

// The absolute path of the face-name table the layer loaded, or "" when none.
GDIPLUS_LAYER_API const char* GdiplusLayer_FontNameTablePath(void);

// The font file that draws a face name in regular or bold (UTF-8, cut to
// fit), and whether that file is emboldened synthetically; returns the
// length written, or 0 when the name resolves to nothing.
GDIPLUS_LAYER_API int GdiplusLayer_FaceFile(const WCHAR* faceName, BOOL bold, char* file,
                                            int fileSize, BOOL* synthetic);

// The pixel conversions the layer uses between Cairo's premultiplied ARGB32
// and GDI+'s straight-alpha 32bppARGB (both 0xAARRGGBB words). In-place use
// (source == destination) is allowed.
GDIPLUS_LAYER_API void GdiplusLayer_PremultipliedToStraight(const uint32_t* source,
                                                            uint32_t* destination,
                                                            size_t count);
GDIPLUS_LAYER_API void GdiplusLayer_StraightToPremultiplied(const uint32_t* source,
                                                            uint32_t* destination,
                                                            size_t count);

// Turns the layer's fast paths (cached coverage of stroked and filled
// paths, the vector straight-alpha conversion) on (the default) or off, so
// that tests can compare what they draw with the plain Cairo path.
GDIPLUS_LAYER_API void GdiplusLayer_SetFastPaths(BOOL on);

// Forgets the layer's cached text layouts, outlines, coverage masks and pictures (the fonts
// stay loaded), so that the next drawing of any text starts cold.
GDIPLUS_LAYER_API void GdiplusLayer_DropCaches(void);

// Bytes the layer keeps between calls in its caches of text layouts (an
// estimate of Pango's own storage), glyph and text outlines and coverage
// masks, and the most they may ever keep together (each cache has its own
// bound in bytes).
GDIPLUS_LAYER_API size_t GdiplusLayer_CachedBytes(void);
GDIPLUS_LAYER_API size_t GdiplusLayer_CacheBound(void);

// Bytes the layer keeps of colour emoji pictures (part of CachedBytes).
GDIPLUS_LAYER_API size_t GdiplusLayer_EmojiCacheBytes(void);

// One glyph of a text as the layer lays it out.
struct GdiplusLayerGlyph {
  char family[64];  // the face it is drawn in (UTF-8, cut to fit)
  float x, y;       // its origin, pixels from the layout's top-left corner
  float advance;    // pixels
  BOOL image;       // a colour emoji, drawn as a picture
  BOOL missing;     // a missing-glyph box
};

// The glyphs of `length` units of `text` (-1: up to NUL) in `font`, laid
// out on one line as MeasureString and DrawString lay them out, in order:
// writes at most `capacity` of them and returns how many there are (-1
// when the font is not one).
GDIPLUS_LAYER_API int GdiplusLayer_DescribeGlyphs(const Gdiplus::GpFont* font, const WCHAR* text,
                                                  INT length, GdiplusLayerGlyph* glyphs,
                                                  int capacity);

// Makes the next `count` CreateDIBSection calls fail as when no memory can
// be had (0 ends it), for fault tests.
GDIPLUS_LAYER_API void GdiplusLayer_FailDibSections(int count);

// Writes a straight-alpha 32bppARGB buffer (first row on top) as a PNG file.
GDIPLUS_LAYER_API BOOL GdiplusLayer_WritePng(const BYTE* pixels, INT width, INT height,
                                             INT stride, const char* path);

}  // extern "C"

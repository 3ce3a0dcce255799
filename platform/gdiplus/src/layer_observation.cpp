// The observation calls of gdiplus_layer.h.
#include <gdiplus_layer.h>

#include <cairo.h>

#include <cstring>
#include <vector>

#include "draw_target.h"
#include "emoji_glyphs.h"
#include "objects.h"
#include "font_catalog.h"
#include "layer_state.h"
#include "outline_stroke.h"
#include "pixel_convert.h"
#include "text_layout.h"
#include "text_outline.h"
#include "utf16_text.h"

using namespace gdiplus_layer;

extern "C" void GdiplusLayer_GetCounters(GdiplusLayerCounters* out) {
  if (!out) return;
  Counters& c = Count();
  out->measureStringCalls = c.measureStringCalls;
  out->drawStringCalls = c.drawStringCalls;
  out->addPathStringCalls = c.addPathStringCalls;
  out->drawPathCalls = c.drawPathCalls;
  out->fillPathCalls = c.fillPathCalls;
  out->fillRectangleCalls = c.fillRectangleCalls;
  out->clearCalls = c.clearCalls;
  out->familyLookups = c.familyLookups;
  out->layoutsBuilt = c.layoutsBuilt;
  out->layoutCacheHits = c.layoutCacheHits;
  out->surfacesFlushed = c.surfacesFlushed;
  out->outlinesBuilt = c.outlinesBuilt;
  out->glyphOutlinesBuilt = c.glyphOutlinesBuilt;
  out->masksRasterised = c.masksRasterised;
  out->picturesReused = c.picturesReused;
  out->liveGdiFonts = c.liveGdiFonts;
  out->liveDeviceContexts = c.liveDeviceContexts;
  out->liveDibSections = c.liveDibSections;
  out->liveFonts = c.liveFonts;
  out->liveFontFamilies = c.liveFontFamilies;
  out->liveStringFormats = c.liveStringFormats;
  out->liveGraphics = c.liveGraphics;
  out->liveBitmaps = c.liveBitmaps;
  out->liveBrushes = c.liveBrushes;
  out->livePens = c.livePens;
  out->livePaths = c.livePaths;
}

extern "C" int GdiplusLayer_ResolveFamily(const WCHAR* faceName, char* family, int familySize) {
  if (!faceName || !family || familySize <= 0) return 0;
  std::string resolved;
  if (!ResolveFaceName(FaceNameToUtf8(faceName, LF_FACESIZE), &resolved)) return 0;
  size_t n = resolved.size() < static_cast<size_t>(familySize - 1)
                 ? resolved.size()
                 : static_cast<size_t>(familySize - 1);
  std::memcpy(family, resolved.data(), n);
  family[n] = 0;
  return static_cast<int>(n);
}

extern "C" const char* GdiplusLayer_FontNameTablePath(void) { return NameTablePath().c_str(); }

extern "C" int GdiplusLayer_FaceFile(const WCHAR* faceName, BOOL bold, char* file, int fileSize,
                                     BOOL* synthetic) {
  if (!faceName || !file || fileSize <= 0) return 0;
  std::string family;
  if (!ResolveFaceName(FaceNameToUtf8(faceName, LF_FACESIZE), &family)) return 0;
  bool emboldened = false;
  std::string path = FaceFile(family, bold != FALSE, &emboldened);
  if (synthetic) *synthetic = emboldened ? TRUE : FALSE;
  size_t n = path.size() < static_cast<size_t>(fileSize - 1) ? path.size()
                                                             : static_cast<size_t>(fileSize - 1);
  std::memcpy(file, path.data(), n);
  file[n] = 0;
  return static_cast<int>(n);
}

extern "C" void GdiplusLayer_PremultipliedToStraight(const uint32_t* source,
                                                     uint32_t* destination, size_t count) {
  if (source && destination) UnpremultiplyRow(source, destination, count);
}

extern "C" void GdiplusLayer_StraightToPremultiplied(const uint32_t* source,
                                                     uint32_t* destination, size_t count) {
  if (source && destination) PremultiplyRow(source, destination, count);
}

extern "C" void GdiplusLayer_SetFastPaths(BOOL on) { SetFastPaths(on != FALSE); }

extern "C" void GdiplusLayer_DropCaches(void) {
  DropCachedLayouts();
  DropCachedOutlines();
  DropCachedCoverage();
  DropCachedPictures();
  DropCachedEmojiGlyphs();
}

extern "C" size_t GdiplusLayer_CachedBytes(void) {
  return CachedLayoutBytes() + CachedOutlineBytes() + CachedCoverageBytes() +
         CachedPictureBytes() + CachedEmojiGlyphBytes();
}

extern "C" size_t GdiplusLayer_EmojiCacheBytes(void) { return CachedEmojiGlyphBytes(); }

extern "C" int GdiplusLayer_DescribeGlyphs(const Gdiplus::GpFont* font, const WCHAR* text,
                                           INT length, GdiplusLayerGlyph* glyphs, int capacity) {
  const Font* f = As<Font>(font);
  if (!f || !text || length < -1 || (capacity > 0 && !glyphs)) return -1;
  TextStyle style;
  style.font = f->key;
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  const LaidOutText laid = LayOutText(text, length, style, Gdiplus::RectF(0, 0, 0, 0),
                                      Gdiplus::StringFormatFlagsNoWrap, true);
  if (!laid.layout) return 0;
  int count = 0;
  size_t nextImage = 0;
  const size_t images = laid.images ? laid.images->size() : 0;
  ForEachGlyph(laid, 0, 0, [&](PangoGlyphItem* run, const PangoGlyphInfo& info, double x, double y) {
    bool image = false;
    if (info.glyph == PANGO_GLYPH_EMPTY) {
      if (nextImage >= images || (*laid.images)[nextImage].x != x) return true;
      image = true;
      ++nextImage;
    }
    if (count < capacity) {
      GdiplusLayerGlyph& g = glyphs[count];
      std::memset(&g, 0, sizeof g);
      PangoFontDescription* d = pango_font_describe(run->item->analysis.font);
      const char* family = d ? pango_font_description_get_family(d) : nullptr;
      if (family) std::strncpy(g.family, family, sizeof g.family - 1);
      if (d) pango_font_description_free(d);
      g.x = static_cast<float>(x);
      g.y = static_cast<float>(y);
      g.advance = static_cast<float>(info.geometry.width) / PANGO_SCALE;
      g.image = image ? TRUE : FALSE;
      g.missing = (info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) ? TRUE : FALSE;
    }
    ++count;
    return true;
  });
  return count;
}

extern "C" size_t GdiplusLayer_CacheBound(void) {
  return kLayoutCacheBytes + kGlyphOutlineBytes + kTextOutlineBytes + kCoverageCacheBytes +
         kPictureCacheBytes + kEmojiGlyphBytes;
}

extern "C" BOOL GdiplusLayer_WritePng(const BYTE* pixels, INT width, INT height, INT stride,
                                      const char* path) {
  if (!pixels || !path || width <= 0 || height <= 0 || width > 32767 || height > 32767)
    return FALSE;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return FALSE;
  }
  unsigned char* data = cairo_image_surface_get_data(surface);
  int surfaceStride = cairo_image_surface_get_stride(surface);
  std::vector<uint32_t> row(static_cast<size_t>(width));
  for (int y = 0; y < height; ++y) {
    std::memcpy(row.data(), pixels + static_cast<ptrdiff_t>(y) * stride, row.size() * 4);
    PremultiplyRow(row.data(), reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * surfaceStride),
                   row.size());
  }
  cairo_surface_mark_dirty(surface);
  bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok ? TRUE : FALSE;
}

// Bitmaps: 32bppARGB (straight alpha, bytes B, G, R, A) over the caller's
// buffer, or over the layer's own zeroed buffer when none is given. Other
// pixel formats, images from files and encoders are left out.
#include <gdiplus.h>

#include <cstring>
#include <new>

#include "graphics.h"
#include "layer_state.h"

using namespace Gdiplus;
using namespace gdiplus_layer;

namespace {

// Cairo's image surfaces stop here.
constexpr INT kMaxBitmapSide = 32767;

bool IsKnownPixelFormat(PixelFormat format) {
  switch (format) {
    case 0x00030101:  // 1bppIndexed
    case 0x00030402:  // 4bppIndexed
    case 0x00030803:  // 8bppIndexed
    case 0x00101004:  // 16bppGrayScale
    case 0x00021005:  // 16bppRGB555
    case 0x00021006:  // 16bppRGB565
    case 0x00061007:  // 16bppARGB1555
    case 0x00021808:  // 24bppRGB
    case 0x00022009:  // 32bppRGB
    case 0x000E200B:  // 32bppPARGB
    case 0x0010300C:  // 48bppRGB
    case 0x0034400D:  // 64bppARGB
    case 0x001A400E:  // 64bppPARGB
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace Gdiplus {
namespace DllExports {

GpStatus WINGDIPAPI GdipCreateBitmapFromScan0(INT width, INT height, INT stride,
                                              PixelFormat format, BYTE* scan0,
                                              GpBitmap** bitmap) {
  GDIPLUS_REQUIRE_STARTED();
  if (!bitmap || width <= 0 || height <= 0) return InvalidParameter;
  if (format != PixelFormat32bppARGB) {
    if (!IsKnownPixelFormat(format)) return InvalidParameter;
    LogUnsupported("GdipCreateBitmapFromScan0: pixel format 0x%08X (only 32bppARGB is drawn)",
                   static_cast<unsigned>(format));
    return NotImplemented;
  }
  if (width > kMaxBitmapSide || height > kMaxBitmapSide) return InvalidParameter;
  int64_t rowBytes = static_cast<int64_t>(width) * 4;
  if (scan0) {
    int64_t s = stride < 0 ? -static_cast<int64_t>(stride) : stride;
    if (stride % 4 != 0 || s < rowBytes) return InvalidParameter;
  }
  auto* b = new (std::nothrow) Bitmap;
  if (!b) return OutOfMemory;
  b->width = width;
  b->height = height;
  if (scan0) {
    b->scan0 = scan0;
    b->stride = stride;
  } else {
    size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
    b->ownPixels.reset(new (std::nothrow) BYTE[bytes]);
    if (!b->ownPixels) {
      delete b;
      return OutOfMemory;
    }
    std::memset(b->ownPixels.get(), 0, bytes);
    b->scan0 = b->ownPixels.get();
    b->stride = static_cast<INT>(rowBytes);
  }
  Count().liveBitmaps++;
  *bitmap = b;
  return Ok;
}

GpStatus WINGDIPAPI GdipDisposeImage(GpImage* image) {
  GDIPLUS_REQUIRE_STARTED();
  Bitmap* b = As<Bitmap>(static_cast<GpBitmap*>(image));
  if (!b) return InvalidParameter;
  // Contexts still open on it write their drawing now and draw nothing after.
  while (!b->graphics.empty()) b->graphics.back()->FlushAndDetach();
  delete b;
  Count().liveBitmaps--;
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

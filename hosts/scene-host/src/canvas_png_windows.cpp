// The canvas as a PNG file through GDI+'s own PNG encoder.
#include <windows.h>

#include <gdiplus.h>

#include "canvas_png.h"
#include "wide_text_windows.h"

namespace scene_host {

namespace {

// {557CF406-1A04-11D3-9A73-0000F81EF32E}, GDI+'s built-in PNG encoder.
const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3,
                           {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

}  // namespace

std::string WriteCanvasPng(const uint8_t* pixels, int width, int height,
                           const std::string& path) {
  if (!pixels || width <= 0 || height <= 0) return "the canvas is empty";
  if (width > 0x7FFFFFFF / 4) return "the canvas is too wide";
  using namespace Gdiplus::DllExports;
  // 32bppARGB is B G R A in memory with straight alpha: the canvas as it is.
  Gdiplus::GpBitmap* bitmap = nullptr;
  Gdiplus::GpStatus status =
      GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                const_cast<BYTE*>(pixels), &bitmap);
  if (status != Gdiplus::Ok || !bitmap)
    return "GdipCreateBitmapFromScan0 failed: " + std::to_string(status);
  const std::wstring widePath = Wide(path);
  status = GdipSaveImageToFile(bitmap, widePath.c_str(), &kPngEncoder, nullptr);
  GdipDisposeImage(bitmap);
  if (status != Gdiplus::Ok)
    return "cannot write \"" + path + "\": GdipSaveImageToFile failed: " + std::to_string(status);
  return std::string();
}

}  // namespace scene_host

// Holders that release one GDI or GDI+ object when they go out of scope, so
// that every object a drawing call makes is released within that call, on
// every path out of it. Objects that the call only borrows (GDI+'s generic
// string format) are never put in one.
#pragma once

#include <windows.h>
#include <wingdi.h>
#include <gdiplus.h>

namespace gdi_release {

inline void Release(HDC dc) { DeleteDC(dc); }
inline void Release(HFONT font) { DeleteObject(font); }
inline void Release(HBITMAP bitmap) { DeleteObject(bitmap); }
inline void Release(Gdiplus::GpGraphics* graphics) {
  Gdiplus::DllExports::GdipDeleteGraphics(graphics);
}
inline void Release(Gdiplus::GpFont* font) { Gdiplus::DllExports::GdipDeleteFont(font); }
inline void Release(Gdiplus::GpFontFamily* family) {
  Gdiplus::DllExports::GdipDeleteFontFamily(family);
}
inline void Release(Gdiplus::GpStringFormat* format) {
  Gdiplus::DllExports::GdipDeleteStringFormat(format);
}
inline void Release(Gdiplus::GpSolidFill* brush) { Gdiplus::DllExports::GdipDeleteBrush(brush); }
inline void Release(Gdiplus::GpPen* pen) { Gdiplus::DllExports::GdipDeletePen(pen); }
inline void Release(Gdiplus::GpPath* path) { Gdiplus::DllExports::GdipDeletePath(path); }
inline void Release(Gdiplus::GpBitmap* bitmap) { Gdiplus::DllExports::GdipDisposeImage(bitmap); }

}  // namespace gdi_release

// Owns one object (or none); holders that must be released in a given order
// are declared in the reverse of it.
template <typename Handle>
class Held {
 public:
  Held() = default;
  explicit Held(Handle handle) : handle_(handle) {}
  ~Held() { Reset(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // Where a GDI+ call that makes the object writes it; the holder must be
  // empty.
  Handle* out() { return &handle_; }

  // Releases the object held now, if any, and holds `fresh` instead.
  void Reset(Handle fresh = nullptr) {
    if (handle_) gdi_release::Release(handle_);
    handle_ = fresh;
  }

 private:
  Handle handle_ = nullptr;
};

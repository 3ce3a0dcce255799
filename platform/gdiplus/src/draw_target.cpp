#include "draw_target.h"

#include <cstring>
#include <vector>

#include "layer_state.h"

namespace gdiplus_layer {
namespace {

inline uint32_t LoadPixel(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

DrawTarget::~DrawTarget() { Release(); }

void DrawTarget::Release() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  cr_ = nullptr;
  surface_ = nullptr;
  mode_ = Mode::Unloaded;
  cleared_ = false;
  colours_.Reset();
}

bool DrawTarget::CreateSurface(bool inPlace) {
  const Bitmap& b = *bitmap_;
  if (inPlace) {
    surface_ = cairo_image_surface_create_for_data(b.scan0, CAIRO_FORMAT_ARGB32, b.width,
                                                   b.height, b.stride);
  } else {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.width, b.height);
  }
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return false;
  }
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    Release();
    return false;
  }
  mode_ = inPlace ? Mode::InPlace : Mode::Separate;
  return true;
}

cairo_t* DrawTarget::Context() {
  if (mode_ != Mode::Unloaded) return cr_;
  if (!CreateSurface(false)) return nullptr;
  const Bitmap& b = *bitmap_;
  unsigned char* data = cairo_image_surface_get_data(surface_);
  int surfaceStride = cairo_image_surface_get_stride(surface_);
  std::vector<uint32_t> row(static_cast<size_t>(b.width));
  for (int y = 0; y < b.height; ++y) {
    const BYTE* src = b.scan0 + static_cast<ptrdiff_t>(y) * b.stride;
    std::memcpy(row.data(), src, row.size() * 4);
    PremultiplyRow(row.data(), reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * surfaceStride),
                   row.size());
  }
  cairo_surface_mark_dirty(surface_);
  cleared_ = false;
  return cr_;
}

bool DrawTarget::Clear(uint32_t straightColour) {
  if (mode_ == Mode::Unloaded) {
    const Bitmap& b = *bitmap_;
    bool inPlace = b.stride == b.width * 4 &&
                   reinterpret_cast<uintptr_t>(b.scan0) % alignof(uint32_t) == 0;
    if (!CreateSurface(inPlace)) return false;
  }
  cairo_surface_flush(surface_);
  uint32_t pre = PremultiplyPixel(straightColour);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  int width = cairo_image_surface_get_width(surface_);
  int height = cairo_image_surface_get_height(surface_);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    if (pre == 0) {
      std::memset(row, 0, static_cast<size_t>(width) * 4);
    } else {
      for (int x = 0; x < width; ++x) row[x] = pre;
    }
  }
  cairo_surface_mark_dirty(surface_);
  cleared_ = true;
  colours_.Reset();
  colours_.Note(straightColour);
  return true;
}

void DrawTarget::Flush() {
  if (mode_ == Mode::Unloaded) return;
  cairo_surface_flush(surface_);
  Bitmap& b = *bitmap_;
  unsigned char* data = cairo_image_surface_get_data(surface_);
  int surfaceStride = cairo_image_surface_get_stride(surface_);
  size_t width = static_cast<size_t>(b.width);
  if (mode_ == Mode::InPlace) {
    for (int y = 0; y < b.height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * surfaceStride);
      UnpremultiplyRowExact(row, row, width, colours_);
    }
  } else {
    std::vector<uint32_t> row(width);
    for (int y = 0; y < b.height; ++y) {
      const auto* drawn =
          reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * surfaceStride);
      BYTE* dst = b.scan0 + static_cast<ptrdiff_t>(y) * b.stride;
      UnpremultiplyRowExact(drawn, row.data(), width, colours_);
      if (!cleared_) {
        // A pixel that drawing left alone keeps its exact straight value.
        for (size_t x = 0; x < width; ++x) {
          uint32_t before = LoadPixel(dst + x * 4);
          if (PremultiplyPixel(before) == drawn[x]) row[x] = before;
        }
      }
      std::memcpy(dst, row.data(), width * 4);
    }
  }
  Count().surfacesFlushed++;
  Release();
}

}  // namespace gdiplus_layer

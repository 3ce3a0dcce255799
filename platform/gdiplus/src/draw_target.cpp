#include "draw_target.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "byte_bounded_cache.h"
#include "layer_state.h"

namespace gdiplus_layer {
namespace {

inline uint32_t LoadPixel(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// More calls than this between a clear and the flush are drawn at once.
constexpr size_t kMostDeferred = 32;

struct Picture {
  std::vector<SharedOutline> outlines;  // those the calls drew, to compare by content
  std::vector<uint32_t> pixels;         // straight, rows of the bitmap's width
};

std::mutex& PicturesMutex() {
  static auto* m = new std::mutex;
  return *m;
}
ByteBoundedCache<std::string, Picture>& Pictures() {
  static auto* cache = new ByteBoundedCache<std::string, Picture>(kPictureCacheBytes);
  return *cache;
}

bool SameOutlines(const std::vector<SharedOutline>& a, const std::vector<SharedOutline>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!SameOutline(*a[i], *b[i])) return false;
  return true;
}

template <typename T>
void AppendBytes(std::string& key, const T& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

void DropCachedPictures() {
  std::lock_guard<std::mutex> guard(PicturesMutex());
  Pictures().Clear();
}

size_t CachedPictureBytes() {
  std::lock_guard<std::mutex> guard(PicturesMutex());
  return Pictures().Bytes();
}

bool DrawTarget::Defer(DeferredDrawing&& drawing) {
  if (mode_ != Mode::Deferring) return false;
  if (deferred_.size() < kMostDeferred) {
    try {
      deferred_.push_back(std::move(drawing));
      return true;
    } catch (const std::bad_alloc&) {
      // Drawn now instead.
    }
  }
  DrawDeferred();
  return false;
}

bool DrawTarget::DrawDeferred() {
  if (mode_ != Mode::Deferring) return true;
  std::vector<DeferredDrawing> drawings = std::move(deferred_);
  deferred_.clear();
  mode_ = Mode::Unloaded;
  if (!ClearSurface(clearColour_)) return false;
  for (DeferredDrawing& d : drawings) {
    colours_.Note(d.colour);
    d.draw(cr_);
  }
  return true;
}

DrawTarget::~DrawTarget() { Release(); }

void DrawTarget::Release() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
  cr_ = nullptr;
  surface_ = nullptr;
  mode_ = Mode::Unloaded;
  cleared_ = false;
  colours_.Reset();
  deferred_.clear();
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
  if (mode_ == Mode::Deferring && !DrawDeferred()) return nullptr;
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
  if (mode_ == Mode::Deferring ||
      (mode_ == Mode::Unloaded && FastPathsEnabled() && bitmap_->graphics.size() <= 1)) {
    // Every pixel is replaced: what was put off before goes too.
    deferred_.clear();
    mode_ = Mode::Deferring;
    clearColour_ = straightColour;
    return true;
  }
  return ClearSurface(straightColour);
}

bool DrawTarget::ClearSurface(uint32_t straightColour) {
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
  Bitmap& b = *bitmap_;
  const size_t width = static_cast<size_t>(b.width);
  std::string key;
  std::vector<SharedOutline> outlines;
  if (mode_ == Mode::Deferring) {
    try {
      AppendBytes(key, b.width);
      AppendBytes(key, b.height);
      AppendBytes(key, clearColour_);
      for (const DeferredDrawing& d : deferred_) {
        AppendBytes(key, d.key.size());
        key += d.key;
        AppendBytes(key, d.colour);
        AppendBytes(key, d.outlines.size());
        for (const SharedOutline& o : d.outlines) {
          AppendBytes(key, o->hash);
          AppendBytes(key, o->data.size());
          outlines.push_back(o);
        }
      }
      std::lock_guard<std::mutex> guard(PicturesMutex());
      const Picture* kept = Pictures().Find(key);
      if (kept && kept->pixels.size() == width * static_cast<size_t>(b.height) &&
          SameOutlines(kept->outlines, outlines)) {
        for (int y = 0; y < b.height; ++y)
          std::memcpy(b.scan0 + static_cast<ptrdiff_t>(y) * b.stride,
                      kept->pixels.data() + static_cast<size_t>(y) * width, width * 4);
        Count().surfacesFlushed++;
        Count().picturesReused++;
        Release();
        return;
      }
    } catch (const std::bad_alloc&) {
      key.clear();
    }
    if (!DrawDeferred()) {
      Release();
      return;
    }
  }
  WriteBack();
  if (key.empty()) return;
  // Kept for the next time the same calls draw into a bitmap of this size.
  try {
    Picture picture;
    picture.outlines = std::move(outlines);
    picture.pixels.resize(width * static_cast<size_t>(b.height));
    for (int y = 0; y < b.height; ++y)
      std::memcpy(picture.pixels.data() + static_cast<size_t>(y) * width,
                  b.scan0 + static_cast<ptrdiff_t>(y) * b.stride, width * 4);
    size_t bytes = picture.pixels.size() * 4 + key.size() * 2 + 128;
    for (const SharedOutline& o : picture.outlines) bytes += o->Bytes();
    std::lock_guard<std::mutex> guard(PicturesMutex());
    Pictures().Insert(key, std::move(picture), bytes);
  } catch (const std::bad_alloc&) {
    // Not kept.
  }
}

void DrawTarget::WriteBack() {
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

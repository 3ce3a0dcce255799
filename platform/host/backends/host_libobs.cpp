#include "host_libobs.h"

#include <math.h>
#include <string.h>

#include <atomic>
#include <new>

#include <util/base.h>

namespace miravo_obs {
namespace {

constexpr unsigned kMaxTextureSide = 16384;
// Sprite corners beyond this cannot be meant (the compositor's bound).
constexpr double kMaxCoordinate = 16777216.0;

std::atomic<uint64_t> nextSerial{1};
thread_local Picture* recording = nullptr;

void Complain(const char* what) { blog(LOG_WARNING, "[miravo-danmu] %s", what); }

std::shared_ptr<const PixelBuffer> MakeBuffer(unsigned width, unsigned height, const uint8_t* bits,
                                              size_t pitch) {
  auto buffer = std::make_shared<PixelBuffer>();
  buffer->width = width;
  buffer->height = height;
  buffer->serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
  const size_t row = static_cast<size_t>(width) * 4;
  buffer->pixels.resize(row * height);
  if (bits) {
    if (pitch == row) {
      memcpy(buffer->pixels.data(), bits, row * height);
    } else {
      for (unsigned y = 0; y < height; ++y)
        memcpy(buffer->pixels.data() + row * y, bits + pitch * y, row);
    }
  }
  return buffer;
}

bool SameImage(const PixelBuffer& current, const uint8_t* bits, size_t pitch) {
  const size_t row = static_cast<size_t>(current.width) * 4;
  if (pitch == row) return memcmp(current.pixels.data(), bits, row * current.height) == 0;
  for (unsigned y = 0; y < current.height; ++y)
    if (memcmp(current.pixels.data() + row * y, bits + pitch * y, row) != 0) return false;
  return true;
}

class BufferTexture final : public Texture {
 public:
  explicit BufferTexture(std::shared_ptr<const PixelBuffer> first) : image(std::move(first)) {}
  DWORD Width() const override { return image->width; }
  DWORD Height() const override { return image->height; }
  void SetImage(void* bits, GSImageFormat format, UINT pitch) override {
    if (!bits) return Complain("Texture::SetImage: ignored: no pixels");
    if (format != GS_IMAGEFORMAT_BGRA)
      return Complain("Texture::SetImage: ignored: the image format is not BGRA");
    if (pitch < image->width * 4u)
      return Complain("Texture::SetImage: ignored: the pitch is below the row size");
    const uint8_t* source = static_cast<const uint8_t*>(bits);
    if (SameImage(*image, source, pitch)) return;
    try {
      image = MakeBuffer(image->width, image->height, source, pitch);
    } catch (const std::bad_alloc&) {
      Complain("Texture::SetImage: ignored: no memory for the image");
    }
  }
  std::shared_ptr<const PixelBuffer> image;
};

class Graphics final : public GraphicsSystem {
 public:
  Texture* CreateTexture(unsigned int width, unsigned int height, GSColorFormat colorFormat,
                         void* bits, BOOL, BOOL) override {
    if (colorFormat != GS_BGRA) {
      Complain("GraphicsSystem::CreateTexture: refused: the colour format is not BGRA");
      return nullptr;
    }
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
      blog(LOG_WARNING, "[miravo-danmu] GraphicsSystem::CreateTexture: refused: %ux%u is outside 1..%u",
           width, height, kMaxTextureSide);
      return nullptr;
    }
    try {
      return new BufferTexture(MakeBuffer(width, height, static_cast<const uint8_t*>(bits),
                                          static_cast<size_t>(width) * 4));
    } catch (const std::bad_alloc&) {
      Complain("GraphicsSystem::CreateTexture: no memory");
      return nullptr;
    }
  }

  void DrawSprite(Texture* texture, DWORD color, float x, float y, float x2, float y2) override {
    if (!texture) return Complain("GraphicsSystem::DrawSprite: ignored: no texture");
    BufferTexture* buffer = dynamic_cast<BufferTexture*>(texture);
    if (!buffer) return Complain("GraphicsSystem::DrawSprite: ignored: not a texture of this host");
    for (float c : {x, y, x2, y2})
      if (!std::isfinite(c) || fabs(static_cast<double>(c)) > kMaxCoordinate)
        return Complain("GraphicsSystem::DrawSprite: ignored: a corner is out of range");
    if (color != 0xFFFFFFFFu && !warnedTint.exchange(true))
      Complain("GraphicsSystem::DrawSprite: tinted sprites are drawn untinted");
    if (!recording) return;  // drawn outside a source's render: nowhere to show it
    try {
      recording->push_back(SpriteDraw{buffer->image, x, y, x2, y2});
    } catch (const std::bad_alloc&) {
    }
  }

 private:
  std::atomic<bool> warnedTint{false};
};

Graphics graphics;

}  // namespace

obs_host::Backend LibobsBackend() {
  obs_host::Backend backend;
  backend.name = "libobs";
  backend.graphics = &graphics;
  backend.logLine = [](const std::string& line) {
    const bool warning = line.rfind("warning: ", 0) == 0;
    blog(warning ? LOG_WARNING : LOG_INFO, "[miravo-danmu] %s", line.c_str());
  };
  return backend;
}

PictureRecorder::PictureRecorder(Picture& into) : previous(recording) { recording = &into; }
PictureRecorder::~PictureRecorder() { recording = previous; }

}  // namespace miravo_obs

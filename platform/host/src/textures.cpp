// CPU textures for a headless host: CreateTexture and SetImage take 32-bit
// BGRA only (the one format this plug-in uses); mip maps and the static
// hint are recorded and otherwise ignored. Bad arguments get a log line and
// change nothing.
#include <string.h>

#include <new>

#include "call_record.h"
#include "graphics_state.h"
#include "host_log.h"

namespace obs_host {
namespace detail {

// The factors are widened to size_t before multiplying, so with a 64-bit size_t 40000x40000x4
// gives 6,400,000,000 bytes instead of wrapping at 32 bits.
HostTexture::HostTexture(unsigned w, unsigned h)
    : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}

// The texture leaves the live set while its pixels still exist, because members are destroyed only
// after this body. A concurrent TexturePixels therefore either copies whole pixels or no longer
// finds the texture. The inner braces release the lock before the destruction is recorded.
HostTexture::~HostTexture() {
  {
    GraphicsState& g = Graphics();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.live.erase(this);
  }
  RecordTextureDestroyed(this);
}

void HostTexture::SetImage(void* bits, GSImageFormat format, UINT pitch) {
  // Recorded before any check, so refused calls show up in the record too.
  RecordImageSet({this, static_cast<int>(format), pitch});
  if (!bits) {
    HostComplaint("Texture::SetImage: ignored: no pixels");
    return;
  }
  if (format != GS_IMAGEFORMAT_BGRA) {
    HostComplaint("Texture::SetImage: ignored: image format %d is not BGRA (9)",
                  static_cast<int>(format));
    return;
  }
  size_t rowBytes = static_cast<size_t>(width) * 4;
  if (pitch < rowBytes) {
    HostComplaint("Texture::SetImage: ignored: pitch %u is below the row size %llu", pitch,
                  static_cast<unsigned long long>(rowBytes));
    return;
  }
  GraphicsState& g = Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  const uint8_t* source = static_cast<const uint8_t*>(bits);
  if (pitch == rowBytes) {
    memcpy(pixels.data(), source, rowBytes * height);
    return;
  }
  // Padded rows go one at a time: with width 3 and pitch 16, 12 bytes are copied and the source
  // moves on 16. The padding is never read, so the last row need not have it.
  for (unsigned y = 0; y < height; ++y)
    memcpy(pixels.data() + rowBytes * y, source + static_cast<size_t>(pitch) * y, rowBytes);
}

}  // namespace detail

void FailTextureCreation(int count) {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  // Zero or a negative count cancels failures still pending; a new count replaces the old one
  // rather than adding to it.
  g.failTextures = count > 0 ? count : 0;
}

std::vector<uint8_t> TexturePixels(const Texture* texture) {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  // The pointer is only looked up, not dereferenced, until the set confirms it, so a deleted
  // texture yields an empty result.
  if (!texture || !g.live.count(texture)) return {};
  return static_cast<const detail::HostTexture*>(texture)->pixels;
}

int64_t LiveTextureCount() {
  detail::GraphicsState& g = detail::Graphics();
  std::lock_guard<std::mutex> lock(g.mutex);
  return static_cast<int64_t>(g.live.size());
}

namespace detail {

Texture* CreateHostTexture(unsigned width, unsigned height, GSColorFormat format, void* bits,
                           BOOL buildMipMaps, BOOL isStatic) {
  // Filled in before the checks so that a refused request is recorded as well, with a null
  // texture.
  TextureCreated event{nullptr,      width,          height, static_cast<int>(format),
                       bits != nullptr, buildMipMaps != 0, isStatic != 0};
  HostTexture* texture = nullptr;
  if (format != GS_BGRA) {
    HostComplaint("GraphicsSystem::CreateTexture: refused: colour format %d is not BGRA (6)",
                  static_cast<int>(format));
  } else if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
    HostComplaint("GraphicsSystem::CreateTexture: refused: size %ux%u is outside 1..%u",
                  width, height, kMaxTextureSide);
  } else {
    GraphicsState& g = Graphics();
    bool fail = false;
    {
      std::lock_guard<std::mutex> lock(g.mutex);
      // Only requests with a valid format and size reach this point, so a refused one does not use
      // up a pending failure.
      if (g.failTextures > 0) {
        --g.failTextures;
        fail = true;
      }
    }
    if (!fail) {
      try {
        texture = new HostTexture(width, height);
      } catch (const std::bad_alloc&) {
        texture = nullptr;
      }
      if (!texture) {
        HostComplaint("GraphicsSystem::CreateTexture: out of memory for %ux%u", width, height);
      } else {
        // No lock is needed for this copy, as no other thread can know the texture yet. The
        // caller's rows must be tightly packed: width * height * 4 bytes are read.
        if (bits) memcpy(texture->pixels.data(), bits, texture->pixels.size());
        std::lock_guard<std::mutex> lock(g.mutex);
        try {
          g.live.insert(texture);
        } catch (const std::bad_alloc&) {
          // Untracked it cannot be drawn, but it can still be deleted.
        }
      }
    }
  }
  event.texture = texture;
  RecordTextureCreated(event);
  return texture;
}

}  // namespace detail
}  // namespace obs_host

Texture::~Texture() {}

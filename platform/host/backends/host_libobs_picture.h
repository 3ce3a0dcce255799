// A source's picture as it travels from the bridge thread (where the
// plug-in draws it) to the graphics thread (where libobs shows it). Plain
// data: both the classic side and the libobs side of the module include
// it (their headers cannot meet in one file: both name a GS_BGRA).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace miravo_obs {

// One texture's pixels as they were at one SetImage (BGRA, straight
// alpha, width * 4 bytes a row). Never changed once made: a new image makes
// a new buffer, so the graphics thread may hold the old one meanwhile.
struct PixelBuffer {
  unsigned width = 0, height = 0;
  uint64_t serial = 0;  // unique per buffer
  std::vector<uint8_t> pixels;
};

// One DrawSprite: the image and its corners in the source's coordinates.
struct SpriteDraw {
  std::shared_ptr<const PixelBuffer> image;
  float x = 0, y = 0, x2 = 0, y2 = 0;
  // The same buffer at the same corners: the same sprite on the screen.
  bool operator==(const SpriteDraw& o) const {
    return image == o.image && x == o.x && y == o.y && x2 == o.x2 && y2 == o.y2;
  }
};

using Picture = std::vector<SpriteDraw>;

// The last picture a source finished, and its version. The bridge knows
// when a picture changed: a texture whose pixels did not change keeps its
// buffer, so a picture of the same buffers at the same corners is the same
// picture and publishes nothing. The graphics thread reads the version (an
// atomic load, no lock) every frame and takes the picture only when the
// version moved: Take() copies shared pointers under a lock held for
// nothing else, so it never waits on drawing.
class PublishedPicture {
 public:
  // True when `picture` differs from the published one and replaces it.
  bool Publish(Picture picture) {
    std::lock_guard<std::mutex> lock(mutex);
    if (picture == current) return false;
    current.swap(picture);
    version.fetch_add(1, std::memory_order_release);
    return true;
  }
  uint64_t Version() const { return version.load(std::memory_order_acquire); }
  // The picture and the version it has.
  Picture Take(uint64_t* taken) const {
    std::lock_guard<std::mutex> lock(mutex);
    *taken = version.load(std::memory_order_relaxed);
    return current;
  }

 private:
  mutable std::mutex mutex;
  Picture current;
  std::atomic<uint64_t> version{0};
};

}  // namespace miravo_obs

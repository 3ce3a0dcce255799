// A source's picture as it travels from the bridge thread (where the
// plug-in draws it) to the graphics thread (where libobs shows it). Plain
// data: both the classic side and the libobs side of the module include
// it (their headers cannot meet in one file: both name a GS_BGRA).
#pragma once

#include <stdint.h>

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
};

using Picture = std::vector<SpriteDraw>;

// The last picture a source finished. Take() copies shared pointers under
// a lock held for nothing else, so the graphics thread never waits on
// drawing.
class PublishedPicture {
 public:
  void Publish(Picture picture) {
    std::lock_guard<std::mutex> lock(mutex);
    current.swap(picture);
  }
  Picture Take() const {
    std::lock_guard<std::mutex> lock(mutex);
    return current;
  }

 private:
  mutable std::mutex mutex;
  Picture current;
};

}  // namespace miravo_obs

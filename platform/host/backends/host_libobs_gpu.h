// The host layer's libobs backend, graphics-thread side (the bridge side
// is host_libobs.h): a source's picture drawn with libobs. One libobs
// texture (BGRA, dynamic) per sprite of the picture, uploaded only when its
// buffer is not the one uploaded last, and drawn with libobs's default
// effect. Graphics thread only; Release inside obs_enter_graphics.
#pragma once

#include <stdint.h>

#include <vector>

#include "host_libobs_picture.h"

struct gs_texture;

namespace miravo_obs {

class GpuPicture {
 public:
  void Draw(const Picture& picture);
  void Release();

 private:
  struct Slot {
    gs_texture* texture = nullptr;
    unsigned width = 0, height = 0;
    uint64_t serial = 0;
  };
  std::vector<Slot> slots;
};

}  // namespace miravo_obs

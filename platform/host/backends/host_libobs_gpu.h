// The host layer's libobs backend, graphics-thread side (the bridge side
// is host_libobs.h): a source's published picture drawn with libobs.
//
// Per frame, for a source whose picture did not change, the graphics
// thread only draws: one atomic load tells it the picture is the one it
// holds, and each sprite is its libobs texture (BGRA, dynamic) on a vertex
// buffer of its own with libobs's default effect. When the version moved,
// it takes the new picture, uploads the buffers that are not the ones
// uploaded last and rebuilds the vertex buffers whose corners moved; it
// never compares pixels. Graphics thread only; Release inside
// obs_enter_graphics.
#pragma once

#include <stdint.h>

#include <vector>

#include "host_libobs_picture.h"

struct gs_texture;
struct gs_vertex_buffer;
struct gs_effect;
struct gs_effect_param;

namespace miravo_obs {

class GpuPicture {
 public:
  void Draw(const PublishedPicture& published);
  void Release();
  // Texture uploads and pictures taken so far.
  uint64_t Uploads() const { return uploads; }
  uint64_t Takes() const { return takes; }

 private:
  struct Slot {
    gs_texture* texture = nullptr;
    unsigned width = 0, height = 0;
    uint64_t serial = 0;
    gs_vertex_buffer* vertices = nullptr;
    float left = 0, top = 0, right = 0, bottom = 0;
    uint32_t flip = 0;
    bool visible = false;
  };
  void TakePicture(const Picture& picture);
  void Upload(Slot& slot, const PixelBuffer& buffer);
  void PlaceSprite(Slot& slot, const SpriteDraw& draw);

  std::vector<Slot> slots;
  size_t shown = 0;  // slots of the picture held
  bool held = false;
  uint64_t version = 0;
  gs_effect* effect = nullptr;
  gs_effect_param* image = nullptr;
  uint64_t uploads = 0, takes = 0;
};

}  // namespace miravo_obs

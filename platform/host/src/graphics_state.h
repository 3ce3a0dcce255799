// State shared by the texture and compositor files: the frame buffer and
// the set of live textures, under one lock.
#pragma once

#include <stdint.h>

#include <mutex>
#include <unordered_set>
#include <vector>

#include "obs_host.h"

namespace obs_host {
namespace detail {

// A CPU texture: width * height BGRA pixels, straight alpha, tightly packed.
class HostTexture final : public Texture {
 public:
  HostTexture(unsigned width, unsigned height);
  ~HostTexture() override;
  DWORD Width() const override { return width; }
  DWORD Height() const override { return height; }
  void SetImage(void* bits, GSImageFormat format, UINT pitch) override;

  const unsigned width, height;
  std::vector<uint8_t> pixels;  // guarded by GraphicsState::mutex
};

struct GraphicsState {
  std::mutex mutex;
  int canvasWidth = 0, canvasHeight = 0;
  std::vector<uint8_t> canvas;  // BGRA, straight alpha
  std::unordered_set<const Texture*> live;
  int failTextures = 0;
};

// Created on first use with the default 1280x720 opaque black canvas;
// never destroyed.
GraphicsState& Graphics();

constexpr unsigned kMaxTextureSide = 16384;

}  // namespace detail
}  // namespace obs_host

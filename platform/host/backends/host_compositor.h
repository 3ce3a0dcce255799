// The compositor backend: the host layer's default graphics, for the
// headless scene host and the tests. A texture is width * height BGRA
// pixels in memory; DrawSprite composites it into a CPU frame buffer (the
// canvas). Every texture and sprite call goes into the call record.
//
// Implemented: CreateTexture and SetImage of 32-bit BGRA (any pitch at or
// above the row size), DrawSprite with source-over blending of straight
// alpha, nearest-pixel scaling, mirrored corners and a multiplicative tint;
// bad arguments get a log line and change nothing. Left out: other colour
// and image formats (refused with a log line), mip maps and the static
// hint (recorded, otherwise ignored), shaders and effects, the GPU. Log
// lines and message boxes stay the core's (file/stderr, logged boxes).
#pragma once

#include <stdint.h>

#include <vector>

#include "obs_host.h"

namespace obs_host {

// The frame buffer: straight-alpha BGRA pixels, top row first, width * 4
// bytes a row; 1280x720 opaque black until set.
OBSAPI_EXPORT void SetCanvasSize(int width, int height);
OBSAPI_EXPORT int CanvasWidth();
OBSAPI_EXPORT int CanvasHeight();
OBSAPI_EXPORT void ClearCanvas(uint32_t argb);
OBSAPI_EXPORT const uint8_t* CanvasPixels();
// The canvas pixel at (x, y) as 0xAARRGGBB.
OBSAPI_EXPORT uint32_t CanvasPixel(int x, int y);

// Pixels of a live texture (BGRA, straight alpha, width * 4 a row).
// Empty for a texture that is not (or no longer) alive.
OBSAPI_EXPORT std::vector<uint8_t> TexturePixels(const Texture* texture);
// Textures made by CreateTexture and not yet destroyed.
OBSAPI_EXPORT int64_t LiveTextureCount();

// The next `count` CreateTexture calls return null.
OBSAPI_EXPORT void FailTextureCreation(int count);

// The compositor as a backend to install (after another was).
OBSAPI_EXPORT Backend CompositorBackend();

}  // namespace obs_host

// The host layer's libobs backend, classic half: the GraphicsSystem GS
// points at inside OBS Studio.
//
// The plug-in makes its textures and draws its sprites on the bridge
// thread, which has no graphics context. So a texture here is a pixel
// buffer, and DrawSprite records the sprite into the picture of the source
// being rendered (PictureRecorder); gpu_picture.h shows that picture on
// libobs's graphics thread. SetImage with the pixels the texture already
// holds makes no new buffer, so nothing is uploaded again.
//
// Implemented: CreateTexture and SetImage of 32-bit BGRA, DrawSprite
// (mirrored corners too). Left out: other formats (refused with a log line,
// as the compositor refuses them), mip maps, the static hint, tinting (a
// tinted sprite is drawn untinted, with one log line; the plug-in draws
// untinted).
#pragma once

#include <obs_host.h>

#include "picture.h"

namespace miravo_obs {

GraphicsSystem* CaptureGraphics();

// DrawSprite calls of this thread go into `into` while it lives.
class PictureRecorder {
 public:
  explicit PictureRecorder(Picture& into);
  ~PictureRecorder();
  PictureRecorder(const PictureRecorder&) = delete;
  PictureRecorder& operator=(const PictureRecorder&) = delete;

 private:
  Picture* previous;
};

}  // namespace miravo_obs

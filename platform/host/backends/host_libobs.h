// The host layer's libobs backend (obs_host_backend.h), bridge side: what
// the classic calls end in inside OBS Studio. Its other half,
// host_libobs_gpu.h, runs on libobs's graphics thread; the two cannot be
// one file, as libobs's graphics header and the classic one both name a
// GS_BGRA, so host_libobs_picture.h carries the plain data between them.
//
// The plug-in makes its textures and draws its sprites on the bridge
// thread, which has no graphics context. So a texture here is a pixel
// buffer, and DrawSprite records the sprite into the picture of the source
// being rendered (PictureRecorder). SetImage with the pixels the texture
// already holds makes no new buffer, so nothing is uploaded again. Log
// lines go to blog (AppWarning lines as LOG_WARNING). Message boxes are the
// module's to show: it sets the backend's messageBox before installing it.
//
// Implemented: CreateTexture and SetImage of 32-bit BGRA, DrawSprite
// (mirrored corners too). Left out: other formats (refused with a log line,
// as the compositor refuses them), mip maps, the static hint, tinting (a
// tinted sprite is drawn untinted, with one log line; the plug-in draws
// untinted), the call record (recording is off inside OBS).
#pragma once

#include <obs_host.h>

#include "host_libobs_picture.h"

namespace miravo_obs {

// To install with obs_host::InstallBackend, once the module has set its
// messageBox.
obs_host::Backend LibobsBackend();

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

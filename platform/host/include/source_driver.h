// The classic host's order of calls for one source's scene, for every host
// program that runs sources as the classic host does (the OBS module, the
// benchmarks): a scene's begin is followed at once by a reload of the
// settings, so the base size the begin measured becomes the source's size.
#pragma once

#include "host/OBSApi.h"

namespace obs_host {

// Drives one source; the source stays the caller's.
class OBSAPI_EXPORT SourceDriver {
 public:
  explicit SourceDriver(ImageSource& source) : source(source) {}

  // SceneBegin, then ReloadSettings. Nothing while the scene has begun.
  void BeginScene();
  // SceneEnd. Nothing unless the scene has begun.
  void EndScene();
  bool SceneBegun() const { return begun; }

 private:
  ImageSource& source;
  bool begun = false;
};

}  // namespace obs_host

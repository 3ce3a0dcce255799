// The null backend: for a host that runs the plug-in without showing it
// (a check that a module loads, a run that only watches the log). Textures
// are kept (their size only: CreateTexture of 32-bit BGRA within
// 1..16384 a side gives a texture; SetImage takes the pixels and keeps
// none), sprites are dropped. Not recorded in the call record; log lines
// and message boxes stay the core's.
#pragma once

#include "obs_host.h"

namespace obs_host {

OBSAPI_EXPORT Backend NullBackend();

}  // namespace obs_host

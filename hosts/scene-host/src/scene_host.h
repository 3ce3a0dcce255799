// The headless host's run: what the classic host does with a scene, without
// a screen. It starts GDI+, loads the plug-ins, creates the scene's sources,
// optionally configures one, begins the scene, runs the frames (messages
// pumped, canvas cleared to opaque black, every source prepared and drawn)
// and writes PNGs of the canvas, then ends the scene, destroys the sources,
// unloads the plug-ins and saves the scene back.
//
// Left out: a real graphics device, audio, streaming and every other kind
// of source.
#pragma once

#include <string>

#include "host_options.h"

namespace scene_host {

// Paths in `options` are absolute; the current directory is the host's
// folder. Returns the process's exit code.
int RunSceneHost(const HostOptions& options);

// Asks a running RunSceneHost to end after the current frame (signals).
void RequestEarlyEnd();

}  // namespace scene_host

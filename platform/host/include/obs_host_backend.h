// The host layer's backend interface: the part of the classic API that
// ends somewhere different in each host, and how a host installs it.
//
// The layer's core (strings, settings elements, allocator, log lines and
// their repeat counting, locale table, source classes, the call record) is
// one library for every host. What a host adds is a backend:
//
//   graphics     the GraphicsSystem GS points at. CreateTexture makes a
//                Texture (32-bit BGRA is the format the plug-in uses);
//                Texture::SetImage replaces its pixels; deleting the
//                texture destroys it; DrawSprite draws one texture into
//                the host's picture. A texture only ever reaches the
//                backend that made it.
//   log line     where each Log/AppWarning line and the layer's own lines
//                go besides the layer's file and stderr (UTF-8, after
//                repeat counting, AppWarning lines start "warning: ").
//   message box  who shows OBSMessageBox's text (the layer always logs it
//                as "message box: <text>" and returns IDOK).
//
// Backends in the tree, one file pair each:
//   platform/host/backends/host_compositor.*  CPU textures and a frame
//       buffer: the headless host's and the tests' (the default);
//   platform/host/backends/host_null.*        textures kept, sprites
//       dropped;
//   platform/host/backends/host_libobs.*, host_libobs_gpu.*  libobs,
//       inside OBS Studio (bridge side and graphics-thread side; built
//       into the OBS module, hosts/obs-studio/).
//
// A host installs its backend once, before the plug-in makes its first
// texture, and removes it after the plug-in is gone.
#pragma once

#include <functional>
#include <string>

#include "host/OBSApi.h"

namespace obs_host {

// Wide text of the platform's character type (WCHAR): std::u16string here,
// std::wstring on Windows.
using WideString = std::basic_string<WCHAR>;

struct Backend {
  const char* name = "";  // for log lines: "compositor", "null", "libobs"
  GraphicsSystem* graphics = nullptr;  // null: the compositor's
  // Called under the log's lock, in order, from the thread that logged.
  std::function<void(const std::string& utf8Line)> logLine;
  std::function<void(const WideString& text)> messageBox;
};

// Points GS, the log and message boxes at `backend`.
OBSAPI_EXPORT void InstallBackend(Backend backend);
// Back to the default: the compositor, no log line output of its own, no
// message box handler.
OBSAPI_EXPORT void RemoveBackend();
// The installed backend's name.
OBSAPI_EXPORT std::string BackendName();

// The three outputs one at a time (what InstallBackend sets); tests use
// them to catch one output and leave the others.
OBSAPI_EXPORT void SetGraphicsBackend(GraphicsSystem* graphics);  // null: the compositor
OBSAPI_EXPORT void SetLogSink(std::function<void(const std::string& utf8Line)> sink);
OBSAPI_EXPORT void SetMessageBoxHandler(std::function<void(const WideString& text)> handler);

// The default graphics backend (host_compositor.cpp), the one GS points at
// before anything is installed.
OBSAPI_EXPORT GraphicsSystem* CompositorGraphics();

}  // namespace obs_host

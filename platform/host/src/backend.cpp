// Installing a backend (obs_host_backend.h), and the classic API's graphics
// globals: GS starts at the compositor, the default backend.
#include <mutex>
#include <utility>

#include "obs_host.h"

namespace obs_host {
namespace {

struct Installed {
  std::mutex mutex;
  std::string name = "compositor";
};

Installed& Current() {
  static Installed* installed = new Installed;  // never destroyed: used at exit
  return *installed;
}

}  // namespace

void SetGraphicsBackend(GraphicsSystem* graphics) {
  GS = graphics ? graphics : CompositorGraphics();
}

void InstallBackend(Backend backend) {
  SetGraphicsBackend(backend.graphics);
  SetLogSink(std::move(backend.logLine));
  SetMessageBoxHandler(std::move(backend.messageBox));
  Installed& installed = Current();
  std::lock_guard<std::mutex> lock(installed.mutex);
  installed.name = backend.name ? backend.name : "";
}

void RemoveBackend() {
  Backend none;
  none.name = "compositor";
  InstallBackend(std::move(none));
}

std::string BackendName() {
  Installed& installed = Current();
  std::lock_guard<std::mutex> lock(installed.mutex);
  return installed.name;
}

}  // namespace obs_host

Texture::~Texture() {}
GraphicsSystem::~GraphicsSystem() {}

// Dynamic, but done when the library is loaded, before anything that links
// it runs.
GraphicsSystem* GS = obs_host::CompositorGraphics();

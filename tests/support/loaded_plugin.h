// What a host process gives the plug-in around loading it, for the tests
// and benchmarks that drive a loaded plug-in: GDI+ started (the host starts
// it; the plug-in never does), a temporary install tree with the engine
// asked for as the current directory, message boxes answered at once, and
// no scripted engine answers. Load() runs LoadPlugin; the destructor runs
// UnloadPlugin when that succeeded (unless Unload() did), then shuts GDI+
// down and removes the tree.
//
// Header-only: only tests that link the plug-in's objects and the layers
// include it, and the support library stays free of both.
#pragma once

#include <windows.h>
#include <gdiplus.h>
#include <obs_host.h>

#include <string>

#include "engine_probe.h"
#include "temp_install_tree.h"

#include "shell/plugin_entry.h"

namespace test_support {

class LoadedPlugin {
 public:
  explicit LoadedPlugin(Engine engine = Engine::Recording) : tree_(engine) {
    obs_host::SetMessageBoxHandler([](const std::u16string&) {});
    Gdiplus::GdiplusStartupInput input;
    gdiplusStarted_ = Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr) == Gdiplus::Ok;
  }

  ~LoadedPlugin() {
    // A test's handler may capture its locals, which are gone by now.
    engine_probe::SetHandler(nullptr);
    Unload();
    if (gdiplusStarted_) Gdiplus::GdiplusShutdown(gdiplusToken_);
  }

  LoadedPlugin(const LoadedPlugin&) = delete;
  LoadedPlugin& operator=(const LoadedPlugin&) = delete;

  bool GdiplusStarted() const { return gdiplusStarted_; }

  // LoadPlugin, with no scripted engine answers; true when it registered the
  // source class.
  bool Load() {
    engine_probe::SetHandler(nullptr);
    loaded_ = LoadPlugin();
    return loaded_;
  }
  // UnloadPlugin, once, when Load succeeded.
  void Unload() {
    if (loaded_) UnloadPlugin();
    loaded_ = false;
  }

  TempInstallTree& Tree() { return tree_; }
  const TempInstallTree& Tree() const { return tree_; }

 private:
  TempInstallTree tree_;
  ULONG_PTR gdiplusToken_ = 0;
  bool gdiplusStarted_ = false;
  bool loaded_ = false;
};

}  // namespace test_support

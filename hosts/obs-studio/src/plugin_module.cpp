#include "plugin_module.h"

#include <windows.h>

#include <gdiplus.h>

#include <util/base.h>

#include "plugin_library.h"

namespace miravo_obs {
namespace {

void* module = nullptr;
void (*unloadPlugin)() = nullptr;
ULONG_PTR gdiplusToken = 0;

}  // namespace

bool LoadClassicPlugin(const std::string& folder) {
  const std::string path = folder + "/plugins/" + kPluginModuleFile;
  std::string why;
  void* handle = OpenPluginLibrary(path, why);
  if (!handle) {
    blog(LOG_ERROR, "[miravo-danmu] the plug-in module %s cannot be loaded: %s; no source type",
         path.c_str(), why.c_str());
    return false;
  }
  auto load = reinterpret_cast<bool (*)()>(PluginRoutine(handle, "LoadPlugin"));
  auto unload = reinterpret_cast<void (*)()>(PluginRoutine(handle, "UnloadPlugin"));
  if (!load || !unload) {
    blog(LOG_ERROR, "[miravo-danmu] %s has no LoadPlugin/UnloadPlugin; no source type", path.c_str());
    ClosePluginLibrary(handle);
    return false;
  }
  // The classic host starts GDI+ for its plug-ins.
  Gdiplus::GdiplusStartupInput gdiplusInput;
  if (!gdiplusToken && Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok) {
    gdiplusToken = 0;
    blog(LOG_WARNING, "[miravo-danmu] GdiplusStartup failed; text will not be drawn");
  }
  if (!load()) {
    // As the classic host does: no UnloadPlugin after a failed load, and
    // the module stays mapped (the runtime may have started in part).
    blog(LOG_ERROR, "[miravo-danmu] LoadPlugin failed; no source type");
    return false;
  }
  module = handle;
  unloadPlugin = unload;
  return true;
}

void UnloadClassicPlugin() {
  if (!module) return;
  unloadPlugin();
  ClosePluginLibrary(module);
  module = nullptr;
  unloadPlugin = nullptr;
  if (gdiplusToken) Gdiplus::GdiplusShutdown(gdiplusToken);
  gdiplusToken = 0;
}

}  // namespace miravo_obs

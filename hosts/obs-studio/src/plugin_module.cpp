#include "plugin_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <gdiplus.h>

#include <util/base.h>

namespace miravo_obs {
namespace {

void* module = nullptr;
void (*unloadPlugin)() = nullptr;
ULONG_PTR gdiplusToken = 0;

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string ModuleDataFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ModuleDataFolder), &info) || !info.dli_fname) return "";
  char resolved[PATH_MAX];
  if (!realpath(info.dli_fname, resolved)) return "";
  // <folder>/bin/64bit/miravo-danmu.so -> <folder>/data
  return Parent(Parent(Parent(resolved))) + "/data";
}

bool LoadClassicPlugin(const std::string& folder) {
  const std::string path = folder + "/plugins/MiravoQuendo.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    blog(LOG_ERROR, "[miravo-danmu] the plug-in module %s cannot be loaded: %s; no source type",
         path.c_str(), why ? why : "unknown error");
    return false;
  }
  auto load = reinterpret_cast<bool (*)()>(dlsym(handle, "LoadPlugin"));
  auto unload = reinterpret_cast<void (*)()>(dlsym(handle, "UnloadPlugin"));
  if (!load || !unload) {
    blog(LOG_ERROR, "[miravo-danmu] %s has no LoadPlugin/UnloadPlugin; no source type", path.c_str());
    dlclose(handle);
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
  dlclose(module);
  module = nullptr;
  unloadPlugin = nullptr;
  if (gdiplusToken) Gdiplus::GdiplusShutdown(gdiplusToken);
  gdiplusToken = 0;
}

}  // namespace miravo_obs

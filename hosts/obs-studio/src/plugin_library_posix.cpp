// The plug-in module on Linux: a shared object opened with dlopen, its
// symbols local to it.
#include <dlfcn.h>

#include "plugin_library.h"

namespace miravo_obs {

const char kPluginModuleFile[] = "MiravoQuendo.so";

void* OpenPluginLibrary(const std::string& path, std::string& why) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    why = error ? error : "unknown error";
  }
  return handle;
}

void* PluginRoutine(void* library, const char* name) { return dlsym(library, name); }

void ClosePluginLibrary(void* library) { dlclose(library); }

}  // namespace miravo_obs

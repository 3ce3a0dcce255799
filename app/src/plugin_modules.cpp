#include "plugin_modules.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>

#include "host_log.h"

namespace scene_host {

namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<std::string> ModuleFiles(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    HostLog("scene-host: no plug-in folder \"" + folder + "\"");
    return files;
  }
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (!EndsWith(name, ".so")) continue;
    std::string path = folder + "/" + name;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files.push_back(path);
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<PluginModule> LoadPluginModules(const std::string& folder) {
  std::vector<PluginModule> modules;
  for (const std::string& path : ModuleFiles(folder)) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      HostLog("scene-host: cannot load \"" + path + "\": " + (why ? why : "unknown error"));
      continue;
    }
    PluginModule module;
    module.path = path;
    module.handle = handle;
    module.load = reinterpret_cast<bool (*)()>(::dlsym(handle, "LoadPlugin"));
    module.unload = reinterpret_cast<void (*)()>(::dlsym(handle, "UnloadPlugin"));
    if (!module.load) {
      ::dlclose(handle);
      continue;
    }
    module.started = module.load();
    HostLog("scene-host: " + path + (module.started ? ": LoadPlugin succeeded"
                                                    : ": LoadPlugin failed"));
    modules.push_back(std::move(module));
  }
  return modules;
}

void UnloadPluginModules(std::vector<PluginModule>& modules) {
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
    if (it->started && it->unload) it->unload();
    it->started = false;
  }
  for (auto it = modules.rbegin(); it != modules.rend(); ++it) {
    if (it->handle) ::dlclose(it->handle);
    it->handle = nullptr;
  }
  modules.clear();
}

}  // namespace scene_host

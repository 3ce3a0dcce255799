#include "plugin_modules.h"

#include "host_log.h"
#include "host_platform.h"

namespace scene_host {

std::vector<PluginModule> LoadPluginModules(const std::string& folder) {
  std::vector<PluginModule> modules;
  std::vector<std::string> files;
  if (!ListModuleFiles(folder, &files)) {
    HostLog("scene-host: no plug-in folder \"" + folder + "\"");
    return modules;
  }
  for (const std::string& path : files) {
    std::string why;
    void* handle = OpenModule(path, &why);
    if (!handle) {
      HostLog("scene-host: cannot load \"" + path + "\": " + why);
      continue;
    }
    PluginModule module;
    module.path = path;
    module.handle = handle;
    module.load = reinterpret_cast<bool (*)()>(FindModuleSymbol(handle, "LoadPlugin"));
    module.unload = reinterpret_cast<void (*)()>(FindModuleSymbol(handle, "UnloadPlugin"));
    if (!module.load) {
      CloseModule(handle);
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
    if (it->handle) CloseModule(it->handle);
    it->handle = nullptr;
  }
  modules.clear();
}

}  // namespace scene_host

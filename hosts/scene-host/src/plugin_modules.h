// The plug-in modules of the host's plugins/ folder: every module directly
// in it that exports LoadPlugin is loaded and started; UnloadPlugin runs at
// the end for those whose LoadPlugin succeeded.
#pragma once

#include <string>
#include <vector>

namespace scene_host {

struct PluginModule {
  std::string path;
  void* handle = nullptr;
  bool (*load)() = nullptr;
  void (*unload)() = nullptr;
  bool started = false;
};

// Loads the modules (files ending in ModuleSuffix(), in name order) of
// `folder`.
// Notes about each go to the host log.
std::vector<PluginModule> LoadPluginModules(const std::string& folder);

// UnloadPlugin of every started module, then unmaps every module, last
// loaded first.
void UnloadPluginModules(std::vector<PluginModule>& modules);

}  // namespace scene_host

// The platform's side of the module's paths and of loading the plug-in
// module: where this module and its data folder are, the plug-in module's
// file name, and opening it (module_paths_*.cpp, plugin_library_*.cpp).
#pragma once

#include <string>

namespace miravo_obs {

// The folder data/ of this module, absolute, in UTF-8; empty when it cannot
// be told.
std::string ModuleDataFolder();

// "MiravoQuendo.so" here, "MiravoQuendo.dll" on Windows.
extern const char kPluginModuleFile[];

// Opens the module at `path` (UTF-8); null, with the system's reason in
// `why`, when it cannot.
void* OpenPluginLibrary(const std::string& path, std::string& why);
// An exported routine of an open module, or null.
void* PluginRoutine(void* library, const char* name);
void ClosePluginLibrary(void* library);

}  // namespace miravo_obs

// The classic plug-in module (MiravoQuendo.so) as the libobs module loads
// it: from the module's data folder, which stands for the classic host's
// folder, so the plug-in's paths relative to that folder
// (".\plugins\MiravoQuendo\Quendo.dll") are told to resolve against it.
#pragma once

#include <string>

namespace miravo_obs {

// The folder data/ beside bin/ of this module (from the module's own path).
std::string ModuleDataFolder();

// Opens <folder>/plugins/MiravoQuendo.so, points the layers' relative paths
// at `folder` and calls LoadPlugin. False (with a log line) when the module
// cannot be opened, lacks its entries, or LoadPlugin fails.
bool LoadClassicPlugin(const std::string& folder);
// UnloadPlugin and close the module (when loaded).
void UnloadClassicPlugin();

}  // namespace miravo_obs

// The classic plug-in module (MiravoQuendo.so, MiravoQuendo.dll on Windows)
// as the libobs module loads it: from the module's data folder, which stands
// for the classic host's folder, so the plug-in, which finds its engine from
// its own module's folder (".\plugins\MiravoQuendo\Quendo.dll" above it),
// finds it in data/plugins/MiravoQuendo/.
#pragma once

#include <string>

#include "plugin_library.h"

namespace miravo_obs {

// Opens <folder>/plugins/<kPluginModuleFile>, starts GDI+ (as the classic
// host does for its plug-ins) and calls LoadPlugin. False (with a log line)
// when the module cannot be opened, lacks its entries, or LoadPlugin fails.
bool LoadClassicPlugin(const std::string& folder);
// UnloadPlugin and close the module (when loaded).
void UnloadClassicPlugin();

}  // namespace miravo_obs

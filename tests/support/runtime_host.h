// A started runtime host from the runtime layer, obtained the way the
// plug-in obtains it: CLRCreateInstance, GetRuntime("v4.0.30319"),
// GetInterface, Start. Null when any step fails. The objects are never
// released: a process runs one runtime.
#pragma once

#include <metahost.h>

namespace test_support {

ICLRRuntimeHost* StartRuntimeHost();

// The engine's path as the plug-in passes it, relative to the current directory.
extern const char16_t kEngineAssemblyPath[];

}  // namespace test_support

// A started runtime host from the runtime layer, obtained the way the
// plug-in obtains it: CLRCreateInstance, GetRuntime("v4.0.30319"),
// GetInterface, Start. The runtime is never stopped (a process runs one);
// the interfaces are released when the object goes.
#pragma once

#include <metahost.h>

namespace test_support {

class StartedRuntime {
 public:
  StartedRuntime();
  ~StartedRuntime();
  StartedRuntime(const StartedRuntime&) = delete;
  StartedRuntime& operator=(const StartedRuntime&) = delete;

  // Null when any step failed.
  ICLRRuntimeHost* Host() const { return started_ ? runtimeHost_ : nullptr; }

 private:
  ICLRMetaHost* metaHost_ = nullptr;
  ICLRRuntimeInfo* runtimeInfo_ = nullptr;
  ICLRRuntimeHost* runtimeHost_ = nullptr;
  bool started_ = false;
};

// The engine's path as the plug-in passes it, relative to the current directory.
extern const char16_t kEngineAssemblyPath[];

}  // namespace test_support

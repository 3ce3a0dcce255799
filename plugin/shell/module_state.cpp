// The module-wide state, all in this one file so that its construction
// order is the order written here and its destruction the reverse: the
// registry's teardown is registered first and so runs last, after
// currentText and defaultHint are gone; the meta-host is created last.
#include "shell/module_state.h"

#include "endpoints/instance_registry.h"

namespace {

struct RegistryTeardown {
  ~RegistryTeardown() { ClearInstances(); }
};
RegistryTeardown registryTeardown;

}  // namespace

HINSTANCE moduleInstance = nullptr;

ICLRMetaHost* metaHost = nullptr;
ICLRRuntimeInfo* runtimeInfo = nullptr;
ICLRRuntimeHost* runtimeHost = nullptr;

String defaultHint(TEXT("设置后将开始显示随机弹幕"));
ModuleState moduleState(defaultHint);

std::mutex& PluginLock() { return moduleState.lock; }

namespace {

// The status is not looked at: a failed creation leaves metaHost null, and
// LoadPlugin reports that.
struct MetaHostCreation {
  MetaHostCreation() {
    CLRCreateInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost, reinterpret_cast<LPVOID*>(&metaHost));
  }
};
MetaHostCreation metaHostCreation;

}  // namespace

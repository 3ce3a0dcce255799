#include "runtime_host.h"

namespace test_support {

const char16_t kEngineAssemblyPath[] = u".\\plugins\\MiravoQuendo\\Quendo.dll";

ICLRRuntimeHost* StartRuntimeHost() {
  ICLRMetaHost* metaHost = nullptr;
  ICLRRuntimeInfo* runtimeInfo = nullptr;
  ICLRRuntimeHost* runtimeHost = nullptr;
  if (CLRCreateInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost,
                        reinterpret_cast<LPVOID*>(&metaHost)) != S_OK ||
      metaHost->GetRuntime(u"v4.0.30319", IID_ICLRRuntimeInfo,
                           reinterpret_cast<LPVOID*>(&runtimeInfo)) != S_OK ||
      runtimeInfo->GetInterface(CLSID_CLRRuntimeHost, IID_ICLRRuntimeHost,
                                reinterpret_cast<LPVOID*>(&runtimeHost)) != S_OK ||
      runtimeHost->Start() != S_OK)
    return nullptr;
  return runtimeHost;
}

}  // namespace test_support

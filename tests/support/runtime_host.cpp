#include "runtime_host.h"

namespace test_support {

const char16_t kEngineAssemblyPath[] = u".\\plugins\\MiravoQuendo\\Quendo.dll";

StartedRuntime::StartedRuntime() {
  started_ = CLRCreateInstance(CLSID_CLRMetaHost, IID_ICLRMetaHost,
                               reinterpret_cast<LPVOID*>(&metaHost_)) == S_OK &&
             metaHost_->GetRuntime(u"v4.0.30319", IID_ICLRRuntimeInfo,
                                   reinterpret_cast<LPVOID*>(&runtimeInfo_)) == S_OK &&
             runtimeInfo_->GetInterface(CLSID_CLRRuntimeHost, IID_ICLRRuntimeHost,
                                        reinterpret_cast<LPVOID*>(&runtimeHost_)) == S_OK &&
             runtimeHost_->Start() == S_OK;
}

StartedRuntime::~StartedRuntime() {
  if (runtimeHost_) runtimeHost_->Release();
  if (runtimeInfo_) runtimeInfo_->Release();
  if (metaHost_) metaHost_->Release();
}

}  // namespace test_support

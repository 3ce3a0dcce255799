// The runtime info of the one installed runtime: hands out its runtime host.
#include "runtime_objects.h"

namespace clrlayer {
namespace {

constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111L);

}  // namespace

RuntimeInfo::RuntimeInfo() : ComObject<ICLRRuntimeInfo>(IID_ICLRRuntimeInfo) {}

RuntimeInfo::~RuntimeInfo() {
  if (host_) host_->Release();
}

HRESULT STDMETHODCALLTYPE RuntimeInfo::GetInterface(REFCLSID rclsid, REFIID riid, LPVOID* unk) {
  if (unk == nullptr) return E_POINTER;
  *unk = nullptr;
  RaiseFaultAt(ClrFaultInGetInterface);
  if (rclsid != CLSID_CLRRuntimeHost) return kClassNotAvailable;
  if (State().runtimeHostUnavailable.load()) return E_NOINTERFACE;
  std::lock_guard<std::mutex> lock(mutex_);
  if (host_ == nullptr) host_ = new RuntimeHost();
  return host_->QueryInterface(riid, unk);
}

}  // namespace clrlayer

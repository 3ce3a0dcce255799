// The meta-host and CLRCreateInstance.
//
// Stands in for the .NET shim's ICLRMetaHost. It knows one installed
// runtime, "v4.0.30319" (unless a test makes it unavailable); enumeration,
// version-from-file, notifications and legacy binding are left out.
#include "runtime_objects.h"

namespace clrlayer {
namespace {

constexpr HRESULT kClassNotAvailable = static_cast<HRESULT>(0x80040111L);
const WCHAR kInstalledVersion[] = TEXT("v4.0.30319");

bool IsInstalledVersion(LPCWSTR version) {
  size_t i = 0;
  for (; kInstalledVersion[i] != 0; ++i)
    if (version[i] != kInstalledVersion[i]) return false;
  return version[i] == 0;
}

}  // namespace

MetaHost::MetaHost() : ComObject<ICLRMetaHost>(IID_ICLRMetaHost) {}

MetaHost::~MetaHost() {
  if (runtime_) runtime_->Release();
}

HRESULT STDMETHODCALLTYPE MetaHost::GetRuntime(LPCWSTR version, REFIID riid, LPVOID* runtime) {
  if (runtime == nullptr) return E_POINTER;
  *runtime = nullptr;
  RaiseFaultAt(ClrFaultInGetRuntime);
  if (version == nullptr) return E_POINTER;
  if (State().runtimeUnavailable.load() || !IsInstalledVersion(version)) return CLR_E_SHIM_RUNTIME;
  std::lock_guard<std::mutex> lock(mutex_);
  if (runtime_ == nullptr) runtime_ = new RuntimeInfo();
  return runtime_->QueryInterface(riid, runtime);
}

}  // namespace clrlayer

extern "C" CLR_LAYER_API HRESULT WINAPI CLRCreateInstance(REFCLSID clsid, REFIID riid,
                                                          LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_CLRMetaHost) return clrlayer::kClassNotAvailable;
  if (clrlayer::State().failMetaHostCreation.load()) return E_FAIL;
  clrlayer::MetaHost* host = new clrlayer::MetaHost();
  clrlayer::State().metaHostsCreated.fetch_add(1);
  const HRESULT status = host->QueryInterface(riid, object);
  host->Release();
  return status;
}

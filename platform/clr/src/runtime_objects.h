// The layer's three hosting objects.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "com_object.h"

namespace clrlayer {

class LoadedModule;

// The runtime host of one runtime: started, it runs static methods of
// managed assemblies and of native modules standing in for them; stopped,
// it closes the native modules (the managed runtime keeps running).
class RuntimeHost final : public ComObject<ICLRRuntimeHost> {
 public:
  RuntimeHost();
  ~RuntimeHost() override;

  HRESULT STDMETHODCALLTYPE Start() override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE SetHostControl(IHostControl*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCLRControl(ICLRControl**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnloadAppDomain(DWORD, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExecuteInAppDomain(DWORD, FExecuteInAppDomainCallback,
                                               void*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentAppDomainId(DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ExecuteApplication(LPCWSTR, DWORD, LPCWSTR*, DWORD, LPCWSTR*,
                                               int*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecuteInDefaultAppDomain(LPCWSTR assemblyPath, LPCWSTR typeName,
                                                      LPCWSTR methodName, LPCWSTR argument,
                                                      DWORD* returnValue) override;

 private:
  enum class Phase { Created, Started, Stopped };

  std::mutex mutex_;
  Phase phase_ = Phase::Created;
  // Shared with the calls in flight, so a Stop on another thread closes a
  // module only once the last call into it has returned.
  std::vector<std::shared_ptr<LoadedModule>> modules_;
  // Canonical paths already found to be managed assemblies.
  std::unordered_set<std::string> managed_;
};

// One installed runtime version; hands out its runtime host.
class RuntimeInfo final : public ComObject<ICLRRuntimeInfo> {
 public:
  RuntimeInfo();
  ~RuntimeInfo() override;

  HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeDirectory(LPWSTR, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsLoaded(HANDLE, BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LoadErrorString(UINT, LPWSTR, DWORD*, LONG) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE LoadLibrary(LPCWSTR, HMODULE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetProcAddress(LPCSTR, LPVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInterface(REFCLSID rclsid, REFIID riid, LPVOID* unk) override;
  HRESULT STDMETHODCALLTYPE IsLoadable(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDefaultStartupFlags(DWORD, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDefaultStartupFlags(DWORD*, LPWSTR, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE BindAsLegacyV2Runtime() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsStarted(BOOL*, DWORD*) override { return E_NOTIMPL; }

 private:
  std::mutex mutex_;
  RuntimeHost* host_ = nullptr;  // one reference held, made on first request
};

// The entry to the installed runtimes: only "v4.0.30319" is installed.
class MetaHost final : public ComObject<ICLRMetaHost> {
 public:
  MetaHost();
  ~MetaHost() override;

  HRESULT STDMETHODCALLTYPE GetRuntime(LPCWSTR version, REFIID riid, LPVOID* runtime) override;
  HRESULT STDMETHODCALLTYPE GetVersionFromFile(LPCWSTR, LPWSTR, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumerateLoadedRuntimes(HANDLE, IEnumUnknown**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RequestRuntimeLoadedNotification(RuntimeLoadedCallbackFnPtr) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE QueryLegacyV2RuntimeBinding(REFIID, LPVOID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExitProcess(INT32) override { return E_NOTIMPL; }

 private:
  std::mutex mutex_;
  RuntimeInfo* runtime_ = nullptr;  // one reference held, made on first request
};

}  // namespace clrlayer

// .NET Framework hosting interfaces: CLRCreateInstance, ICLRMetaHost,
// ICLRRuntimeInfo and ICLRRuntimeHost, with their published identifiers and
// vtable layouts.
//
// Our own declarations, used on both platforms (the Windows toolchain ships
// no metahost.h). Only the methods this code base calls are meant to be
// called; the other slots are declared so the layouts match the runtime's.
#pragma once

#include <windows.h>

#if defined(CLR_LAYER_BUILD)
#define CLR_LAYER_API __attribute__((visibility("default")))
#else
#define CLR_LAYER_API
#endif

struct IEnumUnknown;
struct IHostControl;
struct ICLRControl;
typedef HRESULT(STDMETHODCALLTYPE* FExecuteInAppDomainCallback)(void* cookie);
typedef void(STDMETHODCALLTYPE* RuntimeLoadedCallbackFnPtr)(void* runtimeInfo, void* setCallback,
                                                            void* unsetCallback);

// {9280188D-0E8E-4867-B30C-7FA83884E8DE}
static const CLSID CLSID_CLRMetaHost = {
    0x9280188D, 0x0E8E, 0x4867, {0xB3, 0x0C, 0x7F, 0xA8, 0x38, 0x84, 0xE8, 0xDE}};
// {D332DB9E-B9B3-4125-8207-A14884F53216}
static const IID IID_ICLRMetaHost = {
    0xD332DB9E, 0xB9B3, 0x4125, {0x82, 0x07, 0xA1, 0x48, 0x84, 0xF5, 0x32, 0x16}};
// {BD39D1D2-BA2F-486A-89B0-B4B0CB466891}
static const IID IID_ICLRRuntimeInfo = {
    0xBD39D1D2, 0xBA2F, 0x486A, {0x89, 0xB0, 0xB4, 0xB0, 0xCB, 0x46, 0x68, 0x91}};
// {90F1A06E-7712-4762-86B5-7A5EBA6BDB02}
static const CLSID CLSID_CLRRuntimeHost = {
    0x90F1A06E, 0x7712, 0x4762, {0x86, 0xB5, 0x7A, 0x5E, 0xBA, 0x6B, 0xDB, 0x02}};
// {90F1A06C-7712-4762-86B5-7A5EBA6BDB02}
static const IID IID_ICLRRuntimeHost = {
    0x90F1A06C, 0x7712, 0x4762, {0x86, 0xB5, 0x7A, 0x5E, 0xBA, 0x6B, 0xDB, 0x02}};

struct ICLRMetaHost : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetRuntime(LPCWSTR version, REFIID riid, LPVOID* runtime) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVersionFromFile(LPCWSTR filePath, LPWSTR buffer,
                                                       DWORD* bufferLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumerateInstalledRuntimes(IEnumUnknown** enumerator) = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumerateLoadedRuntimes(HANDLE process,
                                                            IEnumUnknown** enumerator) = 0;
  virtual HRESULT STDMETHODCALLTYPE RequestRuntimeLoadedNotification(
      RuntimeLoadedCallbackFnPtr callback) = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryLegacyV2RuntimeBinding(REFIID riid, LPVOID* unk) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExitProcess(INT32 exitCode) = 0;
};

struct ICLRRuntimeInfo : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetVersionString(LPWSTR buffer, DWORD* bufferLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeDirectory(LPWSTR buffer, DWORD* bufferLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsLoaded(HANDLE process, BOOL* loaded) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadErrorString(UINT resourceId, LPWSTR buffer,
                                                    DWORD* bufferLength, LONG localeId) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadLibrary(LPCWSTR dllName, HMODULE* module) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProcAddress(LPCSTR procName, LPVOID* proc) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetInterface(REFCLSID rclsid, REFIID riid, LPVOID* unk) = 0;
  virtual HRESULT STDMETHODCALLTYPE IsLoadable(BOOL* loadable) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultStartupFlags(DWORD startupFlags,
                                                           LPCWSTR hostConfigFile) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultStartupFlags(DWORD* startupFlags,
                                                           LPWSTR hostConfigFile,
                                                           DWORD* hostConfigFileLength) = 0;
  virtual HRESULT STDMETHODCALLTYPE BindAsLegacyV2Runtime() = 0;
  virtual HRESULT STDMETHODCALLTYPE IsStarted(BOOL* started, DWORD* startupFlags) = 0;
};

struct ICLRRuntimeHost : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Start() = 0;
  virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
  virtual HRESULT STDMETHODCALLTYPE SetHostControl(IHostControl* hostControl) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCLRControl(ICLRControl** clrControl) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnloadAppDomain(DWORD appDomainId, BOOL waitUntilDone) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteInAppDomain(DWORD appDomainId,
                                                       FExecuteInAppDomainCallback callback,
                                                       void* cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentAppDomainId(DWORD* appDomainId) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteApplication(LPCWSTR appFullName, DWORD manifestPaths,
                                                       LPCWSTR* manifestPathList,
                                                       DWORD activationData,
                                                       LPCWSTR* activationDataList,
                                                       int* returnValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExecuteInDefaultAppDomain(LPCWSTR assemblyPath,
                                                              LPCWSTR typeName,
                                                              LPCWSTR methodName,
                                                              LPCWSTR argument,
                                                              DWORD* returnValue) = 0;
};

extern "C" CLR_LAYER_API HRESULT WINAPI CLRCreateInstance(REFCLSID clsid, REFIID riid,
                                                          LPVOID* object);

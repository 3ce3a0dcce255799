// The runtime host: Start, Stop and ExecuteInDefaultAppDomain.
//
// Stands in for the .NET runtime's ICLRRuntimeHost. A managed assembly (a PE
// image with a CLI header) runs in the managed runtime (managed_runtime.h);
// a native module stands in for one, a static method being an exported C
// function (loaded_module.h). There are no application domains, host
// controls or applications, and a stopped runtime cannot be started again,
// as in a real process.
#include <algorithm>

#include "loaded_module.h"
#include "managed_runtime.h"
#include "runtime_objects.h"

namespace clrlayer {

RuntimeHost::RuntimeHost() : ComObject<ICLRRuntimeHost>(IID_ICLRRuntimeHost) {}

RuntimeHost::~RuntimeHost() = default;

HRESULT STDMETHODCALLTYPE RuntimeHost::Start() {
  State().startCalls.fetch_add(1);
  RaiseFaultAt(ClrFaultInStart);
  std::lock_guard<std::mutex> lock(mutex_);
  if (phase_ == Phase::Started) return S_FALSE;
  if (phase_ == Phase::Stopped) return HOST_E_CLRNOTAVAILABLE;
  if (State().failStart.load()) return E_FAIL;
  phase_ = Phase::Started;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE RuntimeHost::Stop() {
  State().stopCalls.fetch_add(1);
  std::vector<std::shared_ptr<LoadedModule>> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (phase_ != Phase::Started) return S_FALSE;
    phase_ = Phase::Stopped;
    closing.swap(modules_);
    managed_.clear();
  }
  // Closing runs the modules' teardown, which must not find the lock held.
  closing.clear();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE RuntimeHost::ExecuteInDefaultAppDomain(LPCWSTR assemblyPath,
                                                                 LPCWSTR typeName,
                                                                 LPCWSTR methodName,
                                                                 LPCWSTR argument,
                                                                 DWORD* returnValue) {
  State().executeCalls.fetch_add(1);
  if (assemblyPath == nullptr || typeName == nullptr || methodName == nullptr ||
      returnValue == nullptr)
    return E_POINTER;

  std::string path, type, method;
  if (!WideToUtf8(assemblyPath, path) || path.empty()) return COR_E_FILENOTFOUND;
  if (!WideToUtf8(typeName, type)) return COR_E_TYPELOAD;
  if (!WideToUtf8(methodName, method)) return COR_E_MISSINGMETHOD;
  path = NativeAssemblyPath(path);

  std::shared_ptr<LoadedModule> module;
  StaticMethod entry = nullptr;
  std::string key, openPath;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (phase_ != Phase::Started) return HOST_E_CLRNOTAVAILABLE;
    if (!ResolveAssembly(path, &key, &openPath)) return COR_E_FILENOTFOUND;

    auto found = std::find_if(modules_.begin(), modules_.end(),
                              [&key](const std::shared_ptr<LoadedModule>& m) {
                                return m->Key() == key;
                              });
    if (found != modules_.end()) {
      module = *found;
    } else if (managed_.count(key) == 0) {
      switch (KindOfAssembly(openPath)) {
        case ModuleKind::Managed:
          managed_.insert(key);
          break;
        case ModuleKind::Elf:
        case ModuleKind::NativePe:
          module.reset(LoadedModule::Open(openPath, key));
          if (!module) return COR_E_BADIMAGEFORMAT;
          modules_.push_back(module);
          break;
        default:
          return COR_E_BADIMAGEFORMAT;
      }
    }
    if (module) {
      if (!module->HasType(type)) return COR_E_TYPELOAD;
      entry = module->Find(type, method);
      if (entry == nullptr) return COR_E_MISSINGMETHOD;
    }
  }
  // The managed runtime keeps its assemblies loaded for good.
  if (!module) return ExecuteManaged(openPath, type, method, argument, returnValue);

  // The method runs without the lock: it may send window messages whose
  // handlers send further commands.
  try {
    const int32_t result = entry(argument);
    *returnValue = static_cast<DWORD>(result);
    return S_OK;
  } catch (...) {
    return COR_E_TARGETINVOCATION;
  }
}

}  // namespace clrlayer

// The managed runtime on Linux: the Mono backend (libclr_mono.so) beside
// this library, opened with dlopen at the first managed call and kept.
#include "managed_runtime.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include <mutex>

#include <clr_layer.h>

#include "log_line.h"
#include "managed_backend.h"

namespace clrlayer {
namespace {

const char kDefaultBackendFile[] = "libclr_mono.so";
const char kWindowingLibrary[] = "libwin32.so";

enum class RuntimeState { NotStarted, Started, Failed };

std::mutex startMutex;
std::string backendFile = kDefaultBackendFile;
RuntimeState runtimeState = RuntimeState::NotStarted;
HRESULT startStatus = S_OK;
const ClrManagedBackend* backend = nullptr;

// The folder this library was loaded from, with its trailing "/".
std::string OwnFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
    return std::string();
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The windowing layer the process has loaded, whose windows the managed
// code must reach; when none is loaded yet, the one beside this library.
std::string WindowingLibraryPath() {
  std::string path;
  if (void* handle = dlopen(kWindowingLibrary, RTLD_NOW | RTLD_NOLOAD)) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
      path = map->l_name;
    dlclose(handle);
  }
  if (path.empty()) path = OwnFolder() + kWindowingLibrary;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Under startMutex.
HRESULT StartRuntime() {
  const std::string backendPath = OwnFolder() + backendFile;
  // Never unloaded: the runtime's threads run its code until the process ends.
  // Global, so the runtime's own native helpers (libmono-native, which the
  // class library's file and console calls go through) find the runtime's
  // symbols when the runtime loads them.
  void* library = dlopen(backendPath.c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  if (library == nullptr) {
    const char* error = dlerror();
    LogLine("the managed runtime cannot start: %s; every managed call answers 0x%08X",
            error ? error : backendPath.c_str(), static_cast<unsigned>(CLR_E_SHIM_RUNTIME));
    return CLR_E_SHIM_RUNTIME;
  }
  auto entry = reinterpret_cast<ClrManagedBackendEntry>(dlsym(library, CLR_MANAGED_BACKEND_ENTRY));
  const ClrManagedBackend* found = entry ? entry() : nullptr;
  if (found == nullptr) {
    LogLine("the managed runtime cannot start: %s has no backend entry; every managed call "
            "answers 0x%08X", backendPath.c_str(), static_cast<unsigned>(CLR_E_SHIM_RUNTIME));
    return CLR_E_SHIM_RUNTIME;
  }
  char message[256] = "";
  const HRESULT status = found->start(WindowingLibraryPath().c_str(), message, sizeof message);
  if (FAILED(status)) {
    LogLine("the managed runtime cannot start: %s; every managed call answers 0x%08X", message,
            static_cast<unsigned>(status));
    return status;
  }
  backend = found;
  return S_OK;
}

const ClrManagedBackend* StartedBackend(HRESULT* status) {
  std::lock_guard<std::mutex> lock(startMutex);
  if (runtimeState == RuntimeState::NotStarted) {
    startStatus = StartRuntime();
    runtimeState = SUCCEEDED(startStatus) ? RuntimeState::Started : RuntimeState::Failed;
  }
  *status = startStatus;
  return runtimeState == RuntimeState::Started ? backend : nullptr;
}

}  // namespace

HRESULT ExecuteManaged(const std::string& assemblyPath, const std::string& typeName,
                       const std::string& methodName, LPCWSTR argument, DWORD* result) {
  HRESULT status = S_OK;
  const ClrManagedBackend* runtime = StartedBackend(&status);
  if (runtime == nullptr) return status;
  int32_t value = 0;
  status = runtime->execute(assemblyPath.c_str(), typeName.c_str(), methodName.c_str(), argument,
                            &value);
  if (SUCCEEDED(status)) *result = static_cast<DWORD>(value);
  return status;
}

void SetManagedBackendFile(const char* fileName) {
  std::lock_guard<std::mutex> lock(startMutex);
  backendFile = fileName ? fileName : kDefaultBackendFile;
}

}  // namespace clrlayer

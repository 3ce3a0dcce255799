// The module that holds an address, keeping a module loaded for good, and
// a module's file name.
//
// Stands in for GetModuleHandleExW, for the executable (no name) and for the
// module holding an address (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS), and
// for GetModuleFileNameW, for the executable and for a module's handle. A
// module's handle is its base address, as the loader glue gives DllMain;
// the executable's is the token GetModuleHandleW gives. Pinning
// (GET_MODULE_HANDLE_EX_FLAG_PIN) opens the shared object once more with
// RTLD_NODELETE and never closes that reference: dlclose no longer unmaps
// it, and its static destructors and detach notification wait for process
// exit, as a pinned module's do on the platform.
// A file name is the path the module was loaded by, made absolute against
// the current directory when it was relative, in "/" separators as this
// system spells paths; it is cut as the platform cuts it (size - 1
// characters and a terminator, ERROR_INSUFFICIENT_BUFFER).
// Left out: modules by name, and the counted reference (neither PIN nor
// UNCHANGED_REFCOUNT), which would need FreeLibrary.
#include <windows.h>

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "code_point_decoding.h"

namespace {

const DWORD kKnownFlags = GET_MODULE_HANDLE_EX_FLAG_PIN |
                          GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The executable is never unloaded, so pinning it changes nothing.
BOOL Executable(HMODULE* module) {
  *module = GetModuleHandleW(nullptr);
  return *module != nullptr ? TRUE : Fail(ERROR_MOD_NOT_FOUND);
}

// The module's file as this system names it; empty when `module` is no
// module's handle.
std::string ModuleFile(HMODULE module) {
  if (module == nullptr || module == GetModuleHandleW(nullptr)) {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
  }
  Dl_info info{};
  if (dladdr(module, &info) == 0 || info.dli_fbase != static_cast<void*>(module) ||
      info.dli_fname == nullptr || info.dli_fname[0] == 0)
    return std::string();
  std::string file = info.dli_fname;
  if (file[0] != '/') {
    char directory[PATH_MAX];
    if (getcwd(directory, sizeof directory) == nullptr) return std::string();
    file = std::string(directory) + "/" + file;
  }
  return file;
}

}  // namespace

extern "C" {

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  const std::string file = ModuleFile(module);
  if (file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::u16string wide;
  code_point_decoding::Utf8ToUtf16(reinterpret_cast<const unsigned char*>(file.data()), file.size(), wide);
  if (fileName == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (wide.size() >= size) {
    wide.copy(fileName, size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  wide.copy(fileName, wide.size());
  fileName[wide.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(wide.size());
}

BOOL WINAPI GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (module == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *module = nullptr;
  const bool pin = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
  const bool unchanged = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) != 0;
  if ((flags & ~kKnownFlags) != 0 || (pin && unchanged)) return Fail(ERROR_INVALID_PARAMETER);
  if (!pin && !unchanged) return Fail(ERROR_NOT_SUPPORTED);

  if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
    if (moduleName != nullptr) return Fail(ERROR_MOD_NOT_FOUND);
    return Executable(module);
  }

  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(moduleName, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr)
    return Fail(ERROR_MOD_NOT_FOUND);
  // The first object of the loader's chain is the executable.
  if (map->l_prev == nullptr) return Executable(module);
  if (pin) {
    // Deliberately never closed: this reference is what keeps it mapped.
    if (dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) == nullptr)
      return Fail(ERROR_MOD_NOT_FOUND);
  }
  *module = static_cast<HMODULE>(info.dli_fbase);
  return TRUE;
}

}  // extern "C"

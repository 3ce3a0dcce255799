// The module that holds an address, and keeping a module loaded for good.
//
// Stands in for GetModuleHandleExW, for the executable (no name) and for the
// module holding an address (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS). A
// module's handle is its base address, as the loader glue gives DllMain;
// the executable's is the token GetModuleHandleW gives. Pinning
// (GET_MODULE_HANDLE_EX_FLAG_PIN) opens the shared object once more with
// RTLD_NODELETE and never closes that reference: dlclose no longer unmaps
// it, and its static destructors and detach notification wait for process
// exit, as a pinned module's do on the platform.
// Left out: modules by name, and the counted reference (neither PIN nor
// UNCHANGED_REFCOUNT), which would need FreeLibrary.
#include <windows.h>

#include <dlfcn.h>
#include <link.h>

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

}  // namespace

extern "C" {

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

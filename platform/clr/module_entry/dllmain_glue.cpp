// The loader's side of a module's DllMain, for modules built here.
//
// On the platform the loader calls a library's DllMain with
// DLL_PROCESS_ATTACH once the C runtime has run the library's static
// initialisers, and with DLL_PROCESS_DETACH when it unmaps the library. This
// file, linked into the module after all of the module's other objects,
// does the same from an ELF constructor and destructor: constructors of one
// priority run in link order, so this one runs after every static
// initialiser of the module. The instance handle is the module's base
// address, as on the platform.
//
// Left out: thread attach/detach notifications, the loader lock, and a
// FALSE from DllMain failing the load. At process exit (rather than
// dlclose) the C++ static destructors run before the detach notification.
//
// Compiled only into modules, never into plugin_core. MIRAVO_MODULE_ENTRY
// names the routine to call (DllMain unless a test module wraps it).
#include <dlfcn.h>

#include <windows.h>

#ifndef MIRAVO_MODULE_ENTRY
#define MIRAVO_MODULE_ENTRY DllMain
#endif

extern "C" BOOL WINAPI MIRAVO_MODULE_ENTRY(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

HINSTANCE ThisModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModule), &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

__attribute__((constructor)) void NotifyProcessAttach() {
  MIRAVO_MODULE_ENTRY(ThisModule(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void NotifyProcessDetach() {
  MIRAVO_MODULE_ENTRY(ThisModule(), DLL_PROCESS_DETACH, nullptr);
}

}  // namespace

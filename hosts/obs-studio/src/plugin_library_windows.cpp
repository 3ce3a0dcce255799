// The plug-in module on Windows: MiravoQuendo.dll, loaded with
// LOAD_WITH_ALTERED_SEARCH_PATH, so that the DLLs it imports are looked for
// in its own folder first (the stand-in runtime a test puts beside it), not
// in OBS's bin\64bit; OBSApi.dll, which this module has loaded already, is
// the one in memory.
#include <windows.h>

#include <string>

#include <util/bmem.h>
#include <util/platform.h>

#include "plugin_library.h"

namespace miravo_obs {
namespace {

std::string SystemReason(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string reason = "error " + std::to_string(error);
  if (length > 0 && text) {
    char* utf8 = nullptr;
    os_wcs_to_utf8_ptr(text, length, &utf8);
    if (utf8) reason += ": " + std::string(utf8);
    bfree(utf8);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
      reason.pop_back();
  }
  if (text) LocalFree(text);
  return reason;
}

}  // namespace

const char kPluginModuleFile[] = "MiravoQuendo.dll";

void* OpenPluginLibrary(const std::string& path, std::string& why) {
  wchar_t* wide = nullptr;
  if (os_utf8_to_wcs_ptr(path.c_str(), path.size(), &wide) == 0 || !wide) {
    bfree(wide);
    why = "the path is not UTF-8";
    return nullptr;
  }
  // The altered search order needs a full path in "\" separators.
  for (wchar_t* c = wide; *c; ++c)
    if (*c == L'/') *c = L'\\';
  HMODULE module = LoadLibraryExW(wide, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  const DWORD error = GetLastError();
  bfree(wide);
  if (!module) why = SystemReason(error);
  return module;
}

void* PluginRoutine(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ClosePluginLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace miravo_obs

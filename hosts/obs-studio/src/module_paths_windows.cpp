// Where this module's data folder is on Windows: the folder libobs was
// given for it (OBS's frontend adds %ProgramData%/obs-studio/plugins/%module%
// with bin/64bit and data; the Program Files layout has
// data/obs-plugins/%module%), made absolute, as OBS runs in bin\64bit and
// its own paths are relative to that; without one, from this module's own
// file (GetModuleFileNameW): <folder>\bin\64bit\miravo-danmu.dll ->
// <folder>\data. Paths are UTF-8 with "/" separators, as libobs's are.
#include <windows.h>

#include <string>
#include <vector>

#include <obs-module.h>
#include <util/bmem.h>
#include <util/platform.h>

#include "plugin_library.h"

namespace miravo_obs {
namespace {

std::string Utf8(const wchar_t* text, size_t length) {
  char* utf8 = nullptr;
  os_wcs_to_utf8_ptr(text, length, &utf8);
  std::string out = utf8 ? utf8 : "";
  bfree(utf8);
  return out;
}

std::string WithSlashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  while (path.size() > 3 && path.back() == '/') path.pop_back();
  return path;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FromOwnFile() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                              GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&FromOwnFile), &self))
    return "";
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetModuleFileNameW(self, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return "";
  const std::string bin = Parent(Parent(WithSlashes(Utf8(buffer.data(), length))));
  const std::string folder = Parent(bin);
  return folder.empty() ? "" : folder + "/data";
}

}  // namespace

std::string ModuleDataFolder() {
  const char* given = obs_get_module_data_path(obs_current_module());
  if (given && *given) {
    char* absolute = os_get_abs_path_ptr(given);
    if (absolute) {
      const std::string path = WithSlashes(absolute);
      bfree(absolute);
      return path;
    }
  }
  return FromOwnFile();
}

}  // namespace miravo_obs

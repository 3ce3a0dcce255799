// Where this module's data folder is on Linux: from the module's own file
// (dladdr), <folder>/bin/64bit/miravo-danmu.so -> <folder>/data, so the
// folder can be copied anywhere.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "plugin_library.h"

namespace miravo_obs {
namespace {

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string ModuleDataFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ModuleDataFolder), &info) || !info.dli_fname) return "";
  char resolved[PATH_MAX];
  if (!realpath(info.dli_fname, resolved)) return "";
  return Parent(Parent(Parent(resolved))) + "/data";
}

}  // namespace miravo_obs

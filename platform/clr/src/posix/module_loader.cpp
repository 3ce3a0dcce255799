// Native modules on Linux: dlopen, dlsym and canonical paths.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../clr_state.h"
#include "../loaded_module.h"

namespace clrlayer {

LoadedModule* LoadedModule::Open(const std::string& path, const std::string& key) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  State().loadedModules.fetch_add(1);
  return new LoadedModule(key, handle);
}

LoadedModule::~LoadedModule() {
  dlclose(handle_);
  State().loadedModules.fetch_sub(1);
}

StaticMethod LoadedModule::Find(const std::string& typeName, const std::string& methodName) const {
  const std::string name = ExportName(typeName, methodName);
  if (name.empty()) return nullptr;
  return reinterpret_cast<StaticMethod>(dlsym(handle_, name.c_str()));
}

std::string NativeAssemblyPath(const std::string& utf8Path) {
  std::string path = utf8Path;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool ResolveAssembly(const std::string& path, std::string* key, std::string* openPath) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return false;
  *key = resolved;
  *openPath = path;
  if (path[0] != '/') {
    char directory[PATH_MAX];
    if (getcwd(directory, sizeof directory) == nullptr) return false;
    *openPath = std::string(directory) + "/" + path;
  }
  return true;
}

}  // namespace clrlayer

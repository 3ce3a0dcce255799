// Native modules on Linux: dlopen, dlsym and canonical paths.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>


#include "clr_state.h"
#include "loaded_module.h"

namespace clrlayer {
namespace {

bool ReadAt(void* context, uint64_t offset, void* buffer, size_t size) {
  const int file = *static_cast<const int*>(context);
  return pread(file, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

}  // namespace

ModuleKind KindOfAssembly(const std::string& openPath) {
  // Non-blocking, so a FIFO put in the module's place cannot hold the caller.
  const int file = open(openPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) return ModuleKind::NotAModule;
  struct stat info {};
  ModuleKind kind = ModuleKind::NotAModule;
  if (fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
    int descriptor = file;
    kind = ClassifyModule(ReadAt, &descriptor);
  }
  close(file);
  return kind;
}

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

bool LoadedModule::HasType(const std::string& typeName) const {
  const std::string prefix = ExportPrefix(typeName);
  if (prefix.empty()) return false;
  // The dynamic string table holds every exported name; a name found there
  // counts only when it resolves in this module.
  link_map* map = nullptr;
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_ld == nullptr)
    return false;
  const char* strings = nullptr;
  size_t size = 0;
  for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
    if (entry->d_tag == DT_STRTAB) {
      // The loader relocates this entry in place on this system; one still
      // holding an offset is taken from the load address.
      const ElfW(Addr) address = entry->d_un.d_ptr;
      strings = reinterpret_cast<const char*>(address < map->l_addr ? map->l_addr + address
                                                                     : address);
    } else if (entry->d_tag == DT_STRSZ) {
      size = entry->d_un.d_val;
    }
  }
  if (strings == nullptr || size == 0) return false;
  for (size_t at = 0; at < size;) {
    const char* name = strings + at;
    const size_t length = strnlen(name, size - at);
    if (length > prefix.size() && at + length < size &&
        strncmp(name, prefix.c_str(), prefix.size()) == 0 && dlsym(handle_, name) != nullptr)
      return true;
    at += length + 1;
  }
  return false;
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

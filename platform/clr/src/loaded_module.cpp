#include "loaded_module.h"

#include <code_point_encoding.h>
#include <dlfcn.h>

#include "clr_state.h"

namespace clrlayer {
namespace {

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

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
  void* symbol = dlsym(handle_, name.c_str());
  return reinterpret_cast<StaticMethod>(symbol);
}

std::string ExportName(const std::string& typeName, const std::string& methodName) {
  if (typeName.empty() || methodName.empty()) return std::string();
  std::string name;
  for (char c : typeName) {
    if (c == '.') {
      name += '_';
    } else if (IsIdentifierChar(c)) {
      name += c;
    } else {
      return std::string();
    }
  }
  name += "__";
  for (char c : methodName) {
    if (!IsIdentifierChar(c)) return std::string();
    name += c;
  }
  return name;
}

bool WideToUtf8(const char16_t* text, std::string& out) {
  out.clear();
  for (size_t i = 0; text[i] != 0; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00) {
      const char32_t low = text[i + 1];
      if (low < 0xDC00 || low >= 0xE000) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return false;
    }
    code_point_encoding::AppendUtf8(out, c);
  }
  return true;
}

std::string NativeAssemblyPath(const std::string& utf8Path) {
  std::string path = utf8Path;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace clrlayer

// An assembly as this layer knows it: a native module whose exported C
// functions stand for the static methods of its types.
#pragma once

#include <stdint.h>

#include <string>

namespace clrlayer {

// A static method `Namespace.Type.Method(string) : int`.
typedef int32_t (*StaticMethod)(const char16_t* argument);

class LoadedModule {
 public:
  // Opens `path` (RTLD_NOW | RTLD_LOCAL), remembered as `key`; null when
  // it cannot be loaded.
  static LoadedModule* Open(const std::string& path, const std::string& key);
  ~LoadedModule();

  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // The file's canonical path, which names the module once loaded.
  const std::string& Key() const { return key_; }
  // The export standing for `typeName`.`methodName`, or null.
  StaticMethod Find(const std::string& typeName, const std::string& methodName) const;

 private:
  LoadedModule(const std::string& key, void* handle) : key_(key), handle_(handle) {}
  std::string key_;
  void* handle_;
};

// The export name of a static method: the type's dots become underscores
// and two underscores lead to the method ("Quendo.Quendo", "Command" gives
// "Quendo_Quendo__Command"). Empty when either name is empty or holds a
// character that cannot be part of a C identifier.
std::string ExportName(const std::string& typeName, const std::string& methodName);

// UTF-16 to UTF-8; false on an unpaired surrogate.
bool WideToUtf8(const char16_t* text, std::string& out);

// An assembly path as this system spells it: "\" separators become "/";
// relative paths stay relative to the current directory.
std::string NativeAssemblyPath(const std::string& utf8Path);

}  // namespace clrlayer

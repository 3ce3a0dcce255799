// A native module standing in for an assembly: its exported C functions
// stand for the static methods of its types, and a type is there when at
// least one function of it is exported.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <string>

#include "module_kind.h"

namespace clrlayer {

// A static method `Namespace.Type.Method(string) : int`.
typedef int32_t (*StaticMethod)(LPCWSTR argument);

// Opening, finding exports and closing are the platform's
// (module_loader_posix.cpp with dlopen, module_loader_windows.cpp with
// LoadLibraryExW); the rest is shared.
class LoadedModule {
 public:
  // Opens `path`, remembered as `key`; null when it cannot be loaded as a
  // native module.
  static LoadedModule* Open(const std::string& path, const std::string& key);
  ~LoadedModule();

  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  // The file's canonical path, which names the module once loaded.
  const std::string& Key() const { return key_; }
  // Whether any export stands for a method of `typeName`.
  bool HasType(const std::string& typeName) const;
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
// What the export names of `typeName`'s methods begin with
// ("Quendo_Quendo__"), or empty as above.
std::string ExportPrefix(const std::string& typeName);

// UTF-16 to UTF-8; false on an unpaired surrogate.
bool WideToUtf8(LPCWSTR text, std::string& out);

// An assembly path as this system spells it ("\" separators become "/"
// on Linux); relative paths stay relative to the current directory.
std::string NativeAssemblyPath(const std::string& utf8Path);

// The file an assembly path names: false when there is no such file (or it
// is a folder). `key` names the file whatever path led to it (its
// canonical path); `openPath` is the path made absolute, links kept, so the
// module sees itself where the caller put it.
bool ResolveAssembly(const std::string& path, std::string* key, std::string* openPath);

// What the file at `openPath` holds, by its headers.
ModuleKind KindOfAssembly(const std::string& openPath);

}  // namespace clrlayer

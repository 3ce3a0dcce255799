// Native modules on Windows: LoadLibraryExW, GetProcAddress, export tables
// and the files' full paths.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "clr_state.h"
#include "loaded_module.h"
#include "module_kind.h"

namespace clrlayer {
namespace {

std::wstring Wide(const std::string& utf8) {
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], length, nullptr, nullptr);
  utf8.resize(static_cast<size_t>(length - 1));
  return utf8;
}

bool ReadAt(void* context, uint64_t offset, void* buffer, size_t size) {
  HANDLE file = static_cast<HANDLE>(context);
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  return size <= 0xFFFFFFFFu && ReadFile(file, buffer, static_cast<DWORD>(size), &read, &at) &&
         read == size;
}

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

ModuleKind KindOfAssembly(const std::string& openPath) {
  HANDLE file = CreateFileW(Wide(openPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ModuleKind::NotAModule;
  const ModuleKind kind = ClassifyModule(ReadAt, file);
  CloseHandle(file);
  return kind;
}

LoadedModule* LoadedModule::Open(const std::string& path, const std::string& key) {
  const std::wstring widePath = Wide(path);
  // The module's own folder first for the modules it needs, as the runtime
  // loads an assembly's native dependencies from beside it.
  HMODULE module = LoadLibraryExW(widePath.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                                      LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (module == nullptr) return nullptr;
  State().loadedModules.fetch_add(1);
  return new LoadedModule(key, module);
}

LoadedModule::~LoadedModule() {
  FreeLibrary(static_cast<HMODULE>(handle_));
  State().loadedModules.fetch_sub(1);
}

bool LoadedModule::HasType(const std::string& typeName) const {
  const std::string prefix = ExportPrefix(typeName);
  if (prefix.empty()) return false;
  // The export directory (data directory 0) of the mapped image: its name
  // table lists every exported name.
  const unsigned char* base = static_cast<const unsigned char*>(handle_);
  const unsigned char* nt = base + Le32(base + 0x3C);
  const unsigned char* optional = nt + 24;
  const bool pe32Plus = optional[0] == 0x0B && optional[1] == 0x02;
  const unsigned char* directories = optional + (pe32Plus ? 112 : 96);
  if (Le32(optional + (pe32Plus ? 108 : 92)) == 0) return false;
  const uint32_t exportsAt = Le32(directories);
  if (exportsAt == 0 || Le32(directories + 4) == 0) return false;
  const unsigned char* exports = base + exportsAt;
  const uint32_t nameCount = Le32(exports + 24);
  const unsigned char* names = base + Le32(exports + 32);
  for (uint32_t i = 0; i < nameCount; ++i) {
    const char* name = reinterpret_cast<const char*>(base + Le32(names + 4 * i));
    if (strncmp(name, prefix.c_str(), prefix.size()) == 0 && name[prefix.size()] != 0)
      return true;
  }
  return false;
}

StaticMethod LoadedModule::Find(const std::string& typeName, const std::string& methodName) const {
  const std::string name = ExportName(typeName, methodName);
  if (name.empty()) return nullptr;
  // Through void*: FARPROC has no parameters, the export has one.
  void* symbol = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name.c_str()));
  return reinterpret_cast<StaticMethod>(symbol);
}

std::string NativeAssemblyPath(const std::string& utf8Path) { return utf8Path; }

bool ResolveAssembly(const std::string& path, std::string* key, std::string* openPath) {
  const std::wstring widePath = Wide(path);
  const DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  wchar_t full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameW(widePath.c_str(), MAX_PATH * 4, full, nullptr);
  if (length == 0 || length >= MAX_PATH * 4) return false;
  *openPath = Utf8(full);
  // Names differ in case only on the same file.
  CharUpperW(full);
  *key = Utf8(full);
  return true;
}

}  // namespace clrlayer

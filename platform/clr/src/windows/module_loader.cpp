// Native modules on Windows: LoadLibraryExW, GetProcAddress and the files'
// full paths. A managed assembly is refused with a line on stderr: this
// runtime runs native modules only, and no .NET runtime can be had where it
// is used (under Wine, whose own mscoree needs an add-on).
#include <windows.h>

#include <stdio.h>

#include "../clr_state.h"
#include "../loaded_module.h"
#include "../module_kind.h"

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

ModuleKind KindOfFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ModuleKind::NotAModule;
  const ModuleKind kind = ClassifyModule(ReadAt, file);
  CloseHandle(file);
  return kind;
}

}  // namespace

LoadedModule* LoadedModule::Open(const std::string& path, const std::string& key) {
  const std::wstring widePath = Wide(path);
  if (KindOfFile(widePath) == ModuleKind::Managed) {
    fprintf(stderr,
            "mscoree: \"%s\" is a managed assembly; this runtime runs native modules only "
            "(0x8007000B)\n",
            path.c_str());
    fflush(stderr);
    return nullptr;
  }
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

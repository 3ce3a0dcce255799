// The scene host's system calls on Windows: UTF-8 paths turned into wide
// ones for the W functions, drive-letter paths, LoadLibraryW.
#include <windows.h>

#include "host_platform.h"
#include "wide_text_windows.h"

#include <algorithm>

namespace scene_host {

namespace {

void (*endHandler)() = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
  if (endHandler) endHandler();
  return TRUE;
}

std::string LastError() { return "system error " + std::to_string(GetLastError()); }

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  return CompareStringOrdinal(text.c_str() + text.size() - suffix.size(),
                              static_cast<int>(suffix.size()), suffix.c_str(),
                              static_cast<int>(suffix.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAbsolutePath(const std::string& path) {
  if (path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
      path[1] == ':' && IsPathSeparator(path[2]))
    return true;
  return path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]);
}

std::string CurrentFolder() {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, buffer);
  if (length == 0 || length >= MAX_PATH * 4) return std::string();
  return Utf8(std::wstring(buffer, length));
}

std::string ExecutableFolder() {
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return std::string();
  std::wstring path(buffer, length);
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::string() : Utf8(path.substr(0, separator));
}

bool ChangeFolder(const std::string& folder) {
  return SetCurrentDirectoryW(Wide(folder).c_str()) != 0;
}

void CallOnEndRequest(void (*onEnd)()) {
  endHandler = onEnd;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool MakeFolders(const std::string& path, std::string* error) {
  // Past the root: "C:\" or the "\\server\share\" of a network path.
  size_t start = 0;
  if (path.size() >= 3 && path[1] == ':') {
    start = 3;
  } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    size_t server = path.find_first_of("\\/", 2);
    start = server == std::string::npos ? path.size() : path.find_first_of("\\/", server + 1);
    if (start == std::string::npos) start = path.size();
  }
  for (size_t pos = start; pos <= path.size(); ++pos) {
    if (pos != path.size() && !IsPathSeparator(path[pos])) continue;
    const std::string partial = path.substr(0, pos);
    if (partial.empty() || IsFolder(partial)) continue;
    if (!CreateDirectoryW(Wide(partial).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      *error = "cannot create the folder \"" + partial + "\": " + LastError();
      return false;
    }
  }
  if (!IsFolder(path)) {
    *error = "\"" + path + "\" is not a folder";
    return false;
  }
  return true;
}

bool IsReadableFile(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

bool IsWritableFile(const std::string& path, const std::string& folder) {
  if (!IsFolder(folder)) return false;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

void SetEnvironment(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
  // The C runtime keeps its own copy, which getenv reads.
  _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
}

const char* ModuleSuffix() { return ".dll"; }

bool ListModuleFiles(const std::string& folder, std::vector<std::string>* paths) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return IsFolder(folder);
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring name = found.cFileName;
    if (!EndsWithNoCase(name, Wide(ModuleSuffix()))) continue;
    paths->push_back(folder + "\\" + Utf8(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(paths->begin(), paths->end());
  return true;
}

void* OpenModule(const std::string& path, std::string* why) {
  HMODULE module = LoadLibraryW(Wide(path).c_str());
  if (!module) *why = LastError();
  return reinterpret_cast<void*>(module);
}

void* FindModuleSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void CloseModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

}  // namespace scene_host

// The file-existence test on an 8-bit path.
//
// Stands in for GetFileAttributesA: the path is in the ANSI code page, with
// "\" (or "/") separators, relative to the current directory, or to the
// base folder a host set with Win32Layer_SetBaseDirectory (a host inside
// another program, which must not change that program's current
// directory). It answers only
// directory or not; the other attribute bits, drive letters, UNC paths and
// the platform's case-insensitive names are left out.
#include <windows.h>

#include <errno.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base_directory.h"
#include "code_point_decoding.h"
#include "win32_layer.h"

namespace {

base_directory::BaseDirectory& Base() {
  static base_directory::BaseDirectory* base = new base_directory::BaseDirectory;  // never destroyed: used at exit
  return *base;
}

// The path as this system spells it: UTF-8 with "/" separators. False when
// it cannot be converted.
bool NativePath(LPCSTR path, std::string& native) {
  const int size = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (size <= 0) return false;
  std::vector<WCHAR> wide(static_cast<size_t>(size));
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), size) != size) return false;
  code_point_decoding::Utf16ToUtf8(wide.data(), static_cast<size_t>(size - 1), native);
  for (char& c : native)
    if (c == '\\') c = '/';
  native = Base().Resolve(native);
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The platform tells a missing file in an existing folder from a missing
// folder on the way.
DWORD NotFoundError(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  return IsDirectory(parent) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

}  // namespace

extern "C" void Win32Layer_SetBaseDirectory(const char* utf8Path) {
  Base().Set(utf8Path);
}

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  if (fileName == nullptr || fileName[0] == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path;
  if (!NativePath(fileName, path)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  switch (errno) {
    case ENOENT:
      SetLastError(NotFoundError(path));
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      SetLastError(ERROR_PATH_NOT_FOUND);
      break;
    case EACCES:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    default:
      SetLastError(ERROR_FILE_NOT_FOUND);
      break;
  }
  return INVALID_FILE_ATTRIBUTES;
}

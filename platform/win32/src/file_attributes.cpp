// The file-existence test, on an 8-bit or a wide path.
//
// Stands in for GetFileAttributesA and GetFileAttributesW: the path is in
// the ANSI code page (A) or UTF-16 (W), with "\" (or "/") separators,
// absolute or relative to the current directory. It answers only directory
// or not; the other attribute bits, drive letters, UNC paths and the
// platform's case-insensitive names are left out.
#include <windows.h>

#include <errno.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "code_point_decoding.h"

namespace {

// The path as this system spells it: UTF-8 with "/" separators. False when
// it cannot be converted (an unpaired surrogate names no file).
bool NativePath(const WCHAR* wide, size_t length, std::string& native) {
  if (code_point_decoding::Utf16ToUtf8(wide, length, native)) return false;
  for (char& c : native)
    if (c == '\\') c = '/';
  return true;
}

bool NativePath(LPCSTR path, std::string& native) {
  const int size = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (size <= 0) return false;
  std::vector<WCHAR> wide(static_cast<size_t>(size));
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), size) != size) return false;
  return NativePath(wide.data(), static_cast<size_t>(size - 1), native);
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

DWORD AttributesOf(const std::string& path) {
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

DWORD InvalidName() {
  SetLastError(ERROR_INVALID_NAME);
  return INVALID_FILE_ATTRIBUTES;
}

DWORD NoPath() {
  SetLastError(ERROR_PATH_NOT_FOUND);
  return INVALID_FILE_ATTRIBUTES;
}

}  // namespace

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR fileName) {
  if (fileName == nullptr || fileName[0] == 0) return NoPath();
  std::string path;
  if (!NativePath(fileName, path)) return InvalidName();
  return AttributesOf(path);
}

extern "C" DWORD WINAPI GetFileAttributesW(LPCWSTR fileName) {
  if (fileName == nullptr || fileName[0] == 0) return NoPath();
  size_t length = 0;
  while (fileName[length] != 0) ++length;
  std::string path;
  if (!NativePath(fileName, length, path)) return InvalidName();
  return AttributesOf(path);
}

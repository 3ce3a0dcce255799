// Files by UTF-8 path on Windows: paths go to the wide-character calls
// (the narrow ones take the ANSI code page, not UTF-8); the replacement is
// a new temporary file, FlushFileBuffers and MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH. Windows has no POSIX
// mode bits, so nothing of the old file's permissions is carried over
// beyond what the folder gives a new file. The temporary file,
// "<file>.tmp-<process id>-<counter>", is open without sharing while it is
// written, so a save in progress cannot be deleted as a stale one.
#include <windows.h>

#include <errno.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_access.h"

namespace obs_host {
namespace detail {

namespace {

// False for text that is not valid UTF-8: a path must not change silently.
bool ToWide(const char* utf8, std::wstring& wide) {
  wide.clear();
  if (utf8 == nullptr) return false;
  if (*utf8 == '\0') return true;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<size_t>(n));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, &wide[0], n) != n) return false;
  wide.resize(static_cast<size_t>(n) - 1);  // drop the terminator
  return true;
}

std::string SystemError(DWORD code) {
  return "Windows error " + std::to_string(static_cast<unsigned long>(code));
}

bool WriteAll(HANDLE file, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, text.data() + done, chunk, &written, nullptr) || written == 0)
      return false;
    done += written;
  }
  return true;
}

}  // namespace

FILE* OpenUtf8File(const char* path, const char* mode) {
  std::wstring widePath, wideMode;
  if (!ToWide(path, widePath) || !ToWide(mode, wideMode)) {
    errno = EINVAL;
    return nullptr;
  }
  return _wfopen(widePath.c_str(), wideMode.c_str());
}

bool ReplaceWholeFile(const std::string& path, const std::string& text, std::string& error) {
  std::wstring target;
  if (!ToWide(path.c_str(), target) || target.empty()) {
    error = "the file name is not valid UTF-8";
    return false;
  }
  // A name of our own beside the target: process id and a counter, and
  // CREATE_NEW so an existing file is never taken over.
  static volatile LONG counter = 0;
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD code = 0;
  for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = target + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter));
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      code = GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot make a temporary file: " + SystemError(code);
    return false;
  }
  bool ok = WriteAll(file, text) && FlushFileBuffers(file);
  if (!ok) code = GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    code = GetLastError();
  }
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    code = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    error = SystemError(code);
    return false;
  }
  return true;
}

void RemoveStaleReplacements(const std::string& path, std::vector<std::string>& removed) {
  std::wstring target;
  if (!ToWide(path.c_str(), target) || target.empty()) return;
  const size_t slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  const std::wstring prefix =
      (slash == std::wstring::npos ? target : target.substr(slash + 1)) + L".tmp-";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((target + L".tmp-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // The long name itself, "<prefix><digits>-<digits>": the wildcard
    // also matches short 8.3 names.
    const std::wstring name = found.cFileName;
    if (name.size() <= prefix.size() || _wcsnicmp(name.c_str(), prefix.c_str(), prefix.size()) != 0)
      continue;
    const std::wstring unique = name.substr(prefix.size());
    const size_t dash = unique.find(L'-');
    auto digits = [](const std::wstring& text) {
      return !text.empty() && text.find_first_not_of(L"0123456789") == std::wstring::npos;
    };
    if (dash == std::wstring::npos || !digits(unique.substr(0, dash)) ||
        !digits(unique.substr(dash + 1)))
      continue;
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    // A save in progress holds its file unshared: deleting it fails.
    const std::wstring temp = folder + name;
    if (DeleteFileW(temp.c_str())) {
      int n = WideCharToMultiByte(CP_UTF8, 0, temp.c_str(), -1, nullptr, 0, nullptr, nullptr);
      std::string utf8(n > 0 ? static_cast<size_t>(n) : 1, '\0');
      if (n > 0) WideCharToMultiByte(CP_UTF8, 0, temp.c_str(), -1, &utf8[0], n, nullptr, nullptr);
      utf8.pop_back();
      removed.push_back(utf8);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace detail
}  // namespace obs_host

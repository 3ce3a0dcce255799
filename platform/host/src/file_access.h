// Files named by UTF-8 paths: the host layer's one platform-specific part.
// file_access_posix.cpp and file_access_windows.cpp each implement it for
// their platform.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

namespace obs_host {
namespace detail {

// fopen for a UTF-8 path. Null on failure, with errno set (ENOENT for a
// missing file).
FILE* OpenUtf8File(const char* path, const char* mode);

// Writes `text` into a new temporary file beside `path`, forces it to disk
// and renames it over `path`, so that a crash leaves either the old file or
// the new one, whole. The old file's permissions are kept where the
// platform has them. On failure the file at `path` is unchanged, no
// temporary file is left and `error` says why.
bool ReplaceWholeFile(const std::string& path, const std::string& text, std::string& error);

// Removes the temporary files that ReplaceWholeFile left beside `path` when
// its process ended mid-save: regular files named by its own pattern for
// that very file, never one a save still in progress holds. Appends each
// removed file's path to `removed`.
void RemoveStaleReplacements(const std::string& path, std::vector<std::string>& removed);

}  // namespace detail
}  // namespace obs_host

// Files by UTF-8 path on POSIX systems: paths are bytes already; the
// replacement is mkstemp, fsync, rename and an fsync of the directory. The
// temporary file, "<file>.tmp-XXXXXX", is locked (flock) while it is
// written, which tells a stale one from a save in progress.
#include "file_access.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace obs_host {
namespace detail {

namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

const char kTemporaryInfix[] = ".tmp-";
const size_t kTemporaryUniqueChars = 6;  // mkstemp's XXXXXX: letters and digits

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsTemporaryNameOf(const std::string& name, const std::string& base) {
  const std::string prefix = base + kTemporaryInfix;
  if (name.size() != prefix.size() + kTemporaryUniqueChars ||
      name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// A new temporary file beside `path`, locked. A stale-file sweep of another
// process may unlink it between mkstemp and flock; then another is made.
int MakeLockedTemporary(const std::string& path, std::string& temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path + kTemporaryInfix + std::string(kTemporaryUniqueChars, 'X');
    int fd = mkstemp(&temp[0]);
    if (fd < 0) return -1;
    struct stat st;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    close(fd);
  }
  errno = EAGAIN;
  return -1;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FILE* OpenUtf8File(const char* path, const char* mode) { return fopen(path, mode); }

bool ReplaceWholeFile(const std::string& path, const std::string& text, std::string& error) {
  std::string temp;
  int fd = MakeLockedTemporary(path, temp);
  if (fd < 0) {
    error = std::string("cannot make a temporary file: ") + strerror(errno);
    return false;
  }
  struct stat old;
  mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  // Keeping the old file's mode is a courtesy; mkstemp's 0600 is no failure.
  (void)fchmod(fd, mode);
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  int code = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    code = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    error = strerror(code);
    return false;
  }
  // Make the rename itself durable.
  int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

void RemoveStaleReplacements(const std::string& path, std::vector<std::string>& removed) {
  const std::string folder = DirectoryOf(path);
  const std::string base = NameOf(path);
  if (base.empty()) return;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryNameOf(name, base)) continue;
    const std::string temp = (folder == "/" ? "" : folder) + "/" + name;
    int fd = open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Only a regular file no save holds, and still the one at that name.
    struct stat held, named;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(temp.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino && unlink(temp.c_str()) == 0)
      removed.push_back(temp);
    close(fd);
  }
  closedir(dir);
}

}  // namespace detail
}  // namespace obs_host

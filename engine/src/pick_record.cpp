/*
 * Appends one picked comment to the record file in the given folder, as local time, user and
 * content separated by tabs. The result is empty on success, otherwise the reason for the failure.
 */
#include "pick_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "utf_text.h"

namespace quendo {

std::string AppendPickRecord(const std::u16string& folder, const Comment& comment) {
  if (folder.empty()) return "no save_folder is set";
  std::string dir = Utf16ToUtf8(folder);
  // c_str() would end at the zero and name a different folder.
  if (dir.find('\0') != std::string::npos) return "save_folder holds a zero character";
  struct stat info;
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return "save_folder \"" + dir + "\" is not a folder";
  std::string path = dir + "/" + kRecordFileName;
  // Creates the file if needed but never the folder, and refuses a symbolic link in the file's
  // place.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return "cannot open \"" + path + "\": " + std::strerror(errno);

  char stamp[32] = "";
  time_t now = ::time(nullptr);
  struct tm local;
  if (::localtime_r(&now, &local)) ::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + "\t" + Utf16ToUtf8(comment.user) + "\t" +
                     Utf16ToUtf8(comment.content) + "\n";
  std::string problem;
  size_t done = 0;
  // write may take only part of the line or be interrupted, so it continues from what is done.
  while (done < line.size()) {
    ssize_t wrote = ::write(fd, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      problem = "cannot write \"" + path + "\": " + std::strerror(errno);
      break;
    }
    done += static_cast<size_t>(wrote);
  }
  ::close(fd);
  return problem;
}

}  // namespace quendo

// The folder a host program has relative paths resolved against, for a host
// that lives inside another program and must not change that program's
// current directory (the OBS Studio module). Empty: the current directory.
//
// Header-only, like the other helpers here: each layer that resolves paths
// keeps its own instance, set through its own export.
#pragma once

#include <mutex>
#include <string>

namespace base_directory {

class BaseDirectory {
 public:
  // `utf8Path` null or empty: back to the current directory. Trailing "/"
  // are dropped, so Resolve joins with exactly one.
  void Set(const char* utf8Path) {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = utf8Path ? utf8Path : "";
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  }

  // A relative `path` ("/" separators) under the folder; an absolute one,
  // or any path while no folder is set, unchanged.
  std::string Resolve(const std::string& path) const {
    if (path.empty() || path[0] == '/') return path;
    std::lock_guard<std::mutex> lock(mutex_);
    return path_.empty() ? path : path_ + "/" + path;
  }

 private:
  mutable std::mutex mutex_;
  std::string path_;
};

}  // namespace base_directory

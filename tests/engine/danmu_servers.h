// The danmu rooms' test servers (danmu_servers.py, Bilibili live's and
// Douyu's stand-ins) as a test drives them: started by /usr/bin/python3
// with the loopback certificate of scripts/danmu-loopback (DANMU_TLS_DIR),
// commands written to its standard input as JSON lines, what the clients
// did read from its standard output as JSON events; ended by its id.
//
// And the way a test gets there: RunInLoopback runs one test of this very
// program under scripts/danmu-loopback, where Bilibili's and Douyu's host
// names are 127.0.0.1, and gives its output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace danmu_test {

using Json = nlohmann::json;
using Idle = std::function<void()>;

class DanmuServers {
 public:
  DanmuServers() = default;
  ~DanmuServers() { Stop(); }
  DanmuServers(const DanmuServers&) = delete;
  DanmuServers& operator=(const DanmuServers&) = delete;

  // Starts them (with `extraArgs`, say "--demo") and waits for "ready";
  // false (and why in Problem) when they did not come up.
  bool Start(const Idle& idle, const std::vector<std::string>& extraArgs = {});
  const std::string& Problem() const { return problem_; }
  // A command line ({"do": ...}); waits for its "done" when asked to.
  void Command(const Json& command, const Idle& idle = nullptr, bool wait = true);
  // The first event from `since` on that `match` takes, waited for until
  // `limit`; null when none came.
  const Json* WaitFor(const std::function<bool(const Json&)>& match, std::chrono::milliseconds limit,
                      const Idle& idle, size_t since = 0);
  // An event of this "event" name from `since` on.
  const Json* WaitForEvent(const std::string& name, std::chrono::milliseconds limit, const Idle& idle,
                           size_t since = 0);
  // How many events came so far (a `since` for later waits).
  size_t Mark();
  const std::vector<Json>& Events();
  void Signal(int signal);
  // Closes its input (it ends by itself), then SIGKILL after 2 s; waits for it by its id.
  void Stop();

 private:
  void Read();
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string pending_, problem_;
  std::vector<Json> events_;
};

// Runs `test` (a DISABLED_ test of this program) under
// scripts/danmu-loopback in a folder of its own; true when it passed.
bool RunInLoopback(const std::string& test, std::string* output, std::chrono::seconds limit);

}  // namespace danmu_test

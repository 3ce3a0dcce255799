// Running a test's inner half in a process of its own (under a script that
// sets up namespaces, say): the command's output and error go to a log
// file, it is waited for by its id until a time limit, then killed by that
// id and waited for once more. It leads a process group of its own, which
// is killed by the same id before the child is reaped, so that servers the
// inner half started do not outlive it when it is killed or forgets them.
// Header-only, for test programs that link no test support library.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct ChildRun {
  bool ended = false;  // false: it ran out of time and was killed
  int status = 0;
  std::string output;  // what it wrote to the log

  // Exited with 0 after gtest's line for one passed test.
  bool PassedOneTest() const {
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
           output.find("[  PASSED  ] 1 test") != std::string::npos;
  }
};

// This program's own path, for running one of its tests again.
inline std::string SelfPath() {
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  return length > 0 ? std::string(exe, static_cast<size_t>(length)) : std::string();
}

// Runs argv (argv[0] a path, or a name found on PATH) with stdout and
// stderr in `log`.
inline ChildRun RunChild(const std::vector<std::string>& argv, const std::string& log,
                         std::chrono::seconds limit) {
  ChildRun run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    setpgid(0, 0);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);  // either side may run first
  // Waited for without reaping it: while it is not reaped, its group's id
  // names no other group.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != pid && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  run.ended = info.si_pid == pid;
  kill(-pid, SIGKILL);
  waitpid(pid, &run.status, 0);
  std::ifstream in(log);
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!run.ended) run.output += "\n(it ran out of time and was killed)";
  return run;
}

}  // namespace test_support

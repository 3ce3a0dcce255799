// The fixture of the module's tests: a headless libobs process of its own
// per test, the engine's trace on, and OBS's log printed when a test fails;
// and the wait for a test's own child process.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "obs_harness.h"

namespace obs_test {

class ObsModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUENDO_TRACE", "1", 1);
    obs = std::make_unique<ObsProcess>();
  }
  // What OBS logged tells why a wait ran out.
  void TearDown() override {
    if (HasFailure()) PrintLog(*obs);
  }
  static void PrintLog(const ObsProcess& process) {
    const std::vector<std::string> log = process.Log();
    const size_t first = log.size() > 200 ? log.size() - 200 : 0;
    fprintf(stderr, "--- OBS log (last %zu lines)\n", log.size() - first);
    for (size_t i = first; i < log.size(); ++i) fprintf(stderr, "%s\n", log[i].c_str());
  }
  std::unique_ptr<ObsProcess> obs;
};

// Waits up to `limit` for the child `pid`; kills it when it runs longer.
// Its exit code, or -1.
inline int WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  if (!ObsProcess::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace obs_test

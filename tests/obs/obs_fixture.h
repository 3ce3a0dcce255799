// The fixture of the module's tests: a headless libobs process of its own
// per test, the engine's trace on, and OBS's log printed when a test fails.
#pragma once

#include <stdio.h>
#include <stdlib.h>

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

}  // namespace obs_test

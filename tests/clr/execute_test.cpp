// ExecuteInDefaultAppDomain against the recording engine in a temporary
// install tree: what reaches the method, which status each failure gives,
// and that a failed call leaves the caller's result variable alone.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "clr_test_util.h"
#include "engine_probe.h"
#include "temp_install_tree.h"

namespace {

// A Windows-style path relative to the current directory, so the tests depend on the temporary
// tree being that directory.
const char16_t kEngine[] = u".\\plugins\\MiravoQuendo\\Quendo.dll";
// None of the handlers returns this value, so finding it afterwards means the result was not
// written.
const DWORD kUntouched = 0xDEADBEEF;

// Each test runs in its own install tree with a started runtime host. tree_ is declared before
// objects_, so it is built first and destroyed last.
class ExecuteTest : public testing::Test {
 protected:
  void SetUp() override {
    // The probe's record and handler are reached through free functions rather than a fixture
    // member, so they are reset before the runtime starts.
    engine_probe::Clear();
    engine_probe::SetHandler(nullptr);
    objects_.Obtain(true);
  }
  void TearDown() override {
    // The handler goes first, because a test's lambda may hold a pointer to the runtime host that
    // is released next.
    engine_probe::SetHandler(nullptr);
    objects_.ReleaseAll();
  }
  HRESULT Run(const char16_t* path, const char16_t* type, const char16_t* method,
              const char16_t* argument, DWORD* result) {
    return objects_.runtimeHost->ExecuteInDefaultAppDomain(path, type, method, argument, result);
  }

  test_support::TempInstallTree tree_;
  HostingObjects objects_;
};

TEST_F(ExecuteTest, RunsTheExportedMethodWithTheArgument) {
  engine_probe::SetHandler([](const std::u16string& command) {
    return command == u"ShowForm:-7" ? -1 : 42;
  });
  DWORD result = kUntouched;
  EXPECT_EQ(S_OK, Run(kEngine, u"Quendo.Quendo", u"Command", u"init:42", &result));
  EXPECT_EQ(42u, result);
  EXPECT_EQ(S_OK, Run(kEngine, u"Quendo.Quendo", u"Command", u"ShowForm:-7", &result));
  // The result travels as an unsigned DWORD: -1 arrives as 0xFFFFFFFF and needs the cast back to
  // compare.
  EXPECT_EQ(-1, static_cast<int32_t>(result));
  EXPECT_EQ(S_OK, Run(kEngine, u"Quendo.Quendo", u"Command", u"弹幕 😀", &result));
  EXPECT_EQ((std::vector<std::u16string>{u"init:42", u"ShowForm:-7", u"弹幕 😀"}),
            engine_probe::Commands());
  // Loaded once, kept until Stop; the managed runtime was never needed.
  EXPECT_EQ(1, ClrLayer_LoadedModuleCount());
  // /proc/self/maps lists every library mapped into this process. A native module has to run
  // without bringing in the managed runtime.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, mapped.find("libmonosgen"));
  EXPECT_EQ(std::string::npos, mapped.find("libclr_mono"));
  EXPECT_EQ(S_OK, objects_.runtimeHost->Stop());
  EXPECT_EQ(0, ClrLayer_LoadedModuleCount());
}

// Each case breaks one thing in an otherwise valid call and expects the matching status. The
// sentinel is set again for every case, so a write to the result by any of them is noticed.
TEST_F(ExecuteTest, FailuresGiveTheirStatusAndLeaveTheResultAlone) {
  FILE* text = fopen("not-a-module.dll", "w");
  ASSERT_NE(nullptr, text);
  fputs("MZ but not really\n", text);
  fclose(text);
  // A folder with a module's name exists but cannot be loaded as a file; it is reported like a
  // missing one.
  ASSERT_EQ(0, mkdir("plugins/folder.dll", 0755));
  engine_probe::SetHandler([](const std::u16string& command) -> int {
    // Two kinds of throw: one derived from std::exception and a plain int. Both must be turned
    // into the same status and must not escape through the call.
    if (command == u"throw") throw std::runtime_error("engine fault");
    if (command == u"throw-int") throw 7;
    return 5;
  });
  struct Case {
    const char* name;
    const char16_t* path;
    const char16_t* type;
    const char16_t* method;
    const char16_t* argument;
    HRESULT status;
  } cases[] = {
      {"missing file", u".\\plugins\\MiravoQuendo\\Other.dll", u"Quendo.Quendo", u"Command",
       u"x", COR_E_FILENOTFOUND},
      {"missing folder", u".\\nowhere\\Quendo.dll", u"Quendo.Quendo", u"Command", u"x",
       COR_E_FILENOTFOUND},
      {"a folder", u".\\plugins\\folder.dll", u"Quendo.Quendo", u"Command", u"x",
       COR_E_FILENOTFOUND},
      {"empty path", u"", u"Quendo.Quendo", u"Command", u"x", COR_E_FILENOTFOUND},
      {"not a module", u"not-a-module.dll", u"Quendo.Quendo", u"Command", u"x",
       COR_E_BADIMAGEFORMAT},
      {"missing type", kEngine, u"Quendo.Other", u"Command", u"x", COR_E_TYPELOAD},
      {"type without namespace", kEngine, u"Quendo", u"Command", u"x", COR_E_TYPELOAD},
      {"missing method", kEngine, u"Quendo.Quendo", u"Commands", u"x", COR_E_MISSINGMETHOD},
      {"method name not an identifier", kEngine, u"Quendo.Quendo", u"Com mand", u"x",
       COR_E_MISSINGMETHOD},
      {"empty method", kEngine, u"Quendo.Quendo", u"", u"x", COR_E_MISSINGMETHOD},
      {"method throws", kEngine, u"Quendo.Quendo", u"Command", u"throw",
       COR_E_TARGETINVOCATION},
      {"method throws a non-exception", kEngine, u"Quendo.Quendo", u"Command", u"throw-int",
       COR_E_TARGETINVOCATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD result = kUntouched;
    EXPECT_EQ(c.status, Run(c.path, c.type, c.method, c.argument, &result));
    EXPECT_EQ(kUntouched, result);
  }
  // Only the two throwing calls reached the method.
  EXPECT_EQ((std::vector<std::u16string>{u"throw", u"throw-int"}), engine_probe::Commands());

  DWORD result = kUntouched;
  // A null result pointer and a null path are refused before the method runs.
  EXPECT_EQ(E_POINTER, Run(kEngine, u"Quendo.Quendo", u"Command", u"x", nullptr));
  EXPECT_EQ(E_POINTER, Run(nullptr, u"Quendo.Quendo", u"Command", u"x", &result));
  EXPECT_EQ(kUntouched, result);
}

// From inside "plugins" the usual path points to plugins/plugins and is not found, while the
// shorter one works. Backslashes, forward slashes and a different starting folder all lead to the
// same file, so one module stays loaded.
TEST_F(ExecuteTest, PathIsTakenFromTheCurrentDirectoryAtEachCall) {
  DWORD result = kUntouched;
  ASSERT_EQ(0, chdir("plugins"));
  EXPECT_EQ(COR_E_FILENOTFOUND, Run(kEngine, u"Quendo.Quendo", u"Command", u"a", &result));
  EXPECT_EQ(S_OK, Run(u"MiravoQuendo\\Quendo.dll", u"Quendo.Quendo", u"Command", u"b", &result));
  ASSERT_EQ(0, chdir(".."));
  EXPECT_EQ(S_OK, Run(u"./plugins/MiravoQuendo/Quendo.dll", u"Quendo.Quendo", u"Command", u"c",
                      &result));
  EXPECT_EQ((std::vector<std::u16string>{u"b", u"c"}), engine_probe::Commands());
  EXPECT_EQ(1, ClrLayer_LoadedModuleCount());
}

// Being started belongs to each runtime host: objects_ is already running, yet the second host
// still refuses. After Stop the first one refuses as well, and neither call reaches the engine.
TEST_F(ExecuteTest, NothingRunsBeforeStartOrAfterStop) {
  HostingObjects unstarted;
  // A runtime info of its own, so a runtime host of its own.
  unstarted.Obtain(false);
  DWORD result = kUntouched;
  EXPECT_EQ(HOST_E_CLRNOTAVAILABLE,
            unstarted.runtimeHost->ExecuteInDefaultAppDomain(kEngine, u"Quendo.Quendo",
                                                             u"Command", u"early", &result));
  unstarted.ReleaseAll();

  ASSERT_EQ(S_OK, objects_.runtimeHost->Stop());
  EXPECT_EQ(HOST_E_CLRNOTAVAILABLE, Run(kEngine, u"Quendo.Quendo", u"Command", u"late", &result));
  EXPECT_EQ(kUntouched, result);
  EXPECT_TRUE(engine_probe::Commands().empty());
}

// Stop succeeds at once even while a call is running, but unloading waits: the count is 1 inside
// the handler and 0 once the call has returned. Unloading earlier would remove the code that is
// still executing. The method's result of 9 is delivered all the same.
TEST_F(ExecuteTest, StopFromInsideTheMethodKeepsTheModuleUntilItReturns) {
  ICLRRuntimeHost* host = objects_.runtimeHost;
  engine_probe::SetHandler([host](const std::u16string&) {
    EXPECT_EQ(S_OK, host->Stop());
    EXPECT_EQ(1, ClrLayer_LoadedModuleCount());
    return 9;
  });
  DWORD result = kUntouched;
  EXPECT_EQ(S_OK, Run(kEngine, u"Quendo.Quendo", u"Command", u"quit", &result));
  EXPECT_EQ(9u, result);
  EXPECT_EQ(0, ClrLayer_LoadedModuleCount());
}

// The threads may race for the first load, and still one module must result. All 4 * 50 = 200
// commands have to be recorded.
TEST_F(ExecuteTest, CallsFromSeveralThreadsAllArrive) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this] {
      for (int i = 0; i < kCalls; ++i) {
        DWORD result = kUntouched;
        EXPECT_EQ(S_OK, Run(kEngine, u"Quendo.Quendo", u"Command", u"tick", &result));
      }
    });
  }
  // The threads use the fixture through this and the test's constants, so they are joined before
  // anything is checked or torn down.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(static_cast<size_t>(kThreads * kCalls), engine_probe::CommandCount());
  EXPECT_EQ(1, ClrLayer_LoadedModuleCount());
}

}  // namespace

// ExecuteInDefaultAppDomain against a real managed assembly on the managed
// runtime: arguments and results, the status of every failure, exceptions,
// calls from several threads, P/Invoke into the windowing layer, and the
// runtime's one start per process.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clr_test_util.h"
#include "temp_install_tree.h"

namespace {

// The place where the fixture puts the managed assembly, relative to the temporary tree.
const char16_t kEngine[] = u".\\plugins\\MiravoQuendo\\Quendo.dll";
const char16_t kType[] = u"Quendo.Quendo";
const DWORD kUntouched = 0xDEADBEEF;

// Reads to the end of the stream without asking for a size first, which also works for /proc
// files, whose reported size is 0. A missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Looks at the libraries mapped at this moment, so the answer can change after the first managed
// call.
bool ProcessMaps(const char* library) {
  return ReadFile("/proc/self/maps").find(library) != std::string::npos;
}

// Puts the managed test assembly where the engine normally lies and runs it through a started
// runtime host. The managed runtime starts once per process and stays, so what one test loads is
// still there for later tests in the same process.
class ManagedTest : public testing::Test {
 public:
  // Quendo.Quendo.Command(argument); public for window procedures.
  HRESULT Run(const std::u16string& argument, DWORD* result) {
    return Run(kType, u"Command", argument, result);
  }

 protected:
  void SetUp() override {
    // The tree is made without an engine, so this write has to come before the first call.
    WriteFile(tree_.EnginePath(), ReadFile(CLR_TEST_MANAGED_ENGINE));
    objects_.Obtain(true);
  }
  void TearDown() override { objects_.ReleaseAll(); }

  // The path comes last so that it can default to the engine. The argument is passed as a C string
  // and therefore ends at its first null character.
  HRESULT Run(const char16_t* type, const char16_t* method, const std::u16string& argument,
              DWORD* result, const char16_t* path = kEngine) {
    return objects_.runtimeHost->ExecuteInDefaultAppDomain(path, type, method, argument.c_str(),
                                                           result);
  }

  test_support::TempInstallTree tree_{test_support::Engine::None};
  HostingObjects objects_;
};

TEST_F(ManagedTest, CommandGetsTheWideTextAndItsResultComesBack) {
  // Holds only while no earlier call in this process has needed the managed runtime; the ping
  // below is what loads it.
  EXPECT_FALSE(ProcessMaps("libmonosgen"));
  DWORD result = kUntouched;
  ASSERT_EQ(S_OK, Run(u"ping", &result));
  EXPECT_EQ(1u, result);
  EXPECT_TRUE(ProcessMaps("libmonosgen"));
  // UTF-16 units: CJK one each, the emoji a surrogate pair.
  EXPECT_EQ(S_OK, Run(u"length:弹幕 😀", &result));
  // Two characters, a space and a surrogate pair make 2 + 1 + 2 = 5 units.
  EXPECT_EQ(5u, result);
  EXPECT_EQ(S_OK, Run(u"unknown", &result));
  EXPECT_EQ(-1, static_cast<int32_t>(result));
  // A lone surrogate passes through as it is.
  EXPECT_EQ(S_OK, Run(std::u16string(u"length:") + char16_t(0xD800), &result));
  EXPECT_EQ(1u, result);
}

// Covers bad files, wrong names, methods whose signature is not a static int taking one string,
// and exceptions. An exception's own code becomes the status: -2147418113 is 0x8000FFFF as a
// signed number. The code 5 has its top bit clear and would read as success, so the general
// exception status is returned in its place.
TEST_F(ManagedTest, FailuresGiveTheirStatusAndLeaveTheResultAlone) {
  const std::string assembly = ReadFile(CLR_TEST_MANAGED_ENGINE);
  WriteFile("text.dll", "MZ but not really\n");
  // Managed by its headers, cut off before its metadata.
  WriteFile("cut.dll", assembly.substr(0, 512));
  WriteFile("empty.dll", "");
  struct Case {
    const char* name;
    const char16_t* path;
    const char16_t* type;
    const char16_t* method;
    const char16_t* argument;
    HRESULT status;
  } cases[] = {
      {"missing file", u".\\plugins\\MiravoQuendo\\Other.dll", kType, u"Command", u"ping",
       COR_E_FILENOTFOUND},
      {"not a module", u"text.dll", kType, u"Command", u"ping", COR_E_BADIMAGEFORMAT},
      {"empty file", u"empty.dll", kType, u"Command", u"ping", COR_E_BADIMAGEFORMAT},
      {"damaged assembly", u"cut.dll", kType, u"Command", u"ping", COR_E_BADIMAGEFORMAT},
      {"missing type", kEngine, u"Quendo.Other", u"Command", u"ping", COR_E_TYPELOAD},
      {"type without namespace", kEngine, u"Quendo", u"Command", u"ping", COR_E_TYPELOAD},
      {"wrong case", kEngine, u"quendo.quendo", u"Command", u"ping", COR_E_TYPELOAD},
      {"empty type", kEngine, u"", u"Command", u"ping", COR_E_TYPELOAD},
      {"missing method", kEngine, kType, u"Commands", u"ping", COR_E_MISSINGMETHOD},
      {"empty method", kEngine, kType, u"", u"ping", COR_E_MISSINGMETHOD},
      {"instance method", kEngine, u"Quendo.InstanceCommand", u"Command", u"ping",
       COR_E_MISSINGMETHOD},
      {"returns long", kEngine, u"Quendo.WrongReturn", u"Command", u"ping", COR_E_MISSINGMETHOD},
      {"takes object", kEngine, u"Quendo.WrongParameter", u"Command", u"ping",
       COR_E_MISSINGMETHOD},
      {"two parameters", kEngine, u"Quendo.TwoParameters", u"Command", u"ping",
       COR_E_MISSINGMETHOD},
      {"by reference", kEngine, u"Quendo.ByReference", u"Command", u"ping", COR_E_MISSINGMETHOD},
      {"exception's own code", kEngine, kType, u"Command", u"throw:-2147418113",
       static_cast<HRESULT>(0x8000FFFF)},
      {"argument exception", kEngine, kType, u"Command", u"throw-argument",
       static_cast<HRESULT>(0x80070057)},
      {"null reference", kEngine, kType, u"Command", u"throw-null",
       static_cast<HRESULT>(0x80004003)},
      {"code that is no failure", kEngine, kType, u"Command", u"throw:5",
       static_cast<HRESULT>(0x80131500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, so a write by any failing call is seen.
    DWORD result = kUntouched;
    EXPECT_EQ(c.status, Run(c.type, c.method, c.argument, &result, c.path));
    EXPECT_EQ(kUntouched, result);
  }
  // The right one is picked among overloads, whatever its visibility.
  DWORD result = kUntouched;
  // The two classes return different numbers, 7 and 8, so the result tells which method ran.
  EXPECT_EQ(S_OK, Run(u"Quendo.Overloaded", u"Command", u"x", &result));
  EXPECT_EQ(7u, result);
  EXPECT_EQ(S_OK, Run(u"Quendo.Hidden", u"Command", u"x", &result));
  EXPECT_EQ(8u, result);
}

// The engine sends a message to a window that another thread owns. That thread has to keep pumping
// while the call waits, and the window procedure's answer of 42 comes back as the result of the
// command.
TEST_F(ManagedTest, PlatformCallsReachTheWindowingLayer) {
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> done{false};
  std::u16string received;
  DWORD receivedOn = 0;
  std::thread pump([&] {
    WNDCLASSW windowClass{};
    // A window procedure is a plain function pointer, so the lambda cannot capture; it finds the
    // string to fill through the window's user data.
    windowClass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam,
                                 LPARAM lParam) -> LRESULT {
      if (message == WM_COPYDATA) {
        auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        auto* sink = reinterpret_cast<std::u16string*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // The byte count includes the closing null. The eight units of the text arrive as 18
        // bytes, and 18 / 2 - 1 gives 8 again. Odd or too small counts are ignored, since the
        // subtraction would go wrong on them.
        if (data->dwData == 1 && data->cbData % 2 == 0 && data->cbData >= 2)
          sink->assign(static_cast<const char16_t*>(data->lpData), data->cbData / 2 - 1);
        return 42;
      }
      return DefWindowProcW(hwnd, message, wParam, lParam);
    };
    windowClass.lpszClassName = u"ManagedTestWindow";
    RegisterClassW(&windowClass);
    HWND hwnd = CreateWindowExW(0, u"ManagedTestWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
    receivedOn = GetCurrentThreadId();
    // Published last: once the main thread sees a handle, the user data and receivedOn are already
    // set.
    window = hwnd;
    MSG msg;
    while (!done.load() && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    // A window can be destroyed only by the thread that created it, so this happens here and not
    // in the test body.
    DestroyWindow(hwnd);
  });
  while (window.load() == nullptr) std::this_thread::yield();

  // The handle travels as decimal text. Its digits are ASCII, so copying them one by one into
  // UTF-16 is enough.
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(window.load()));
  DWORD result = kUntouched;
  ASSERT_EQ(S_OK, Run(u"send:" + std::u16string(handle.begin(), handle.end()) + u":弹幕 😀 ok",
                      &result));
  EXPECT_EQ(42u, result);
  // The send returns only after the window procedure has answered, so the string can be read here
  // without a lock.
  EXPECT_EQ(u"弹幕 😀 ok", received);
  // kernel32 too, on the calling thread.
  EXPECT_EQ(S_OK, Run(u"native-thread-id", &result));
  // The managed code runs on the thread that made the call, while the message was handled on the
  // pump's thread.
  EXPECT_EQ(GetCurrentThreadId(), result);
  EXPECT_NE(receivedOn, result);

  // The flag is set before the message is posted. GetMessageW blocks until something arrives, so
  // the empty message wakes the loop, which then sees the flag and ends; the flag alone could go
  // unnoticed.
  done = true;
  PostMessageW(window.load(), WM_NULL, 0, 0);
  pump.join();
}

// A window of the calling thread gets the engine's message inside the call,
// and its procedure sends a further command: the nested call runs.
TEST_F(ManagedTest, HandlerOfTheCallingThreadCanCallAgain) {
  // The window procedure cannot capture, so the fixture is reached through a static that is set
  // before the window exists.
  static ManagedTest* test;
  test = this;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message != WM_COPYDATA) return DefWindowProcW(hwnd, message, wParam, lParam);
    auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    std::u16string text(static_cast<const char16_t*>(data->lpData), data->cbData / 2 - 1);
    DWORD nested = kUntouched;
    // Runs a second managed command while the first is still waiting for this answer. A failure
    // gives -1, which cannot be confused with 100 plus a length.
    if (test->Run(u"length:" + text, &nested) != S_OK) return -1;
    return 100 + static_cast<LRESULT>(nested);
  };
  windowClass.lpszClassName = u"ManagedNestedWindow";
  RegisterClassW(&windowClass);
  HWND hwnd = CreateWindowExW(0, u"ManagedNestedWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(nullptr, hwnd);
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(hwnd));
  DWORD result = kUntouched;
  ASSERT_EQ(S_OK, Run(u"send:" + std::u16string(handle.begin(), handle.end()) + u":弹幕😀",
                      &result));
  // Two characters and a surrogate pair are 4 units, so the nested call returns 4 and the
  // procedure 100 + 4.
  EXPECT_EQ(104u, result);
  DestroyWindow(hwnd);
}

TEST_F(ManagedTest, CallsFromSeveralThreadsWhileOthersCollect) {
  DWORD result = kUntouched;
  // A thread that made a call and then rests in its own code must not hold
  // up the collections the others make.
  std::atomic<bool> release{false};
  // This thread has already been inside the runtime and then sleeps in native code. It calls again
  // at the end to show that the collections made meanwhile did it no harm.
  std::thread idle([&] {
    DWORD value = 0;
    EXPECT_EQ(S_OK, Run(u"ping", &value));
    while (!release.load()) usleep(1000);
    EXPECT_EQ(S_OK, Run(u"collect", &value));
  });
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        DWORD value = kUntouched;
        // Each thread collects in the 4 rounds of 20 where i and t agree modulo 5, so collections
        // fall between the other threads' calls. The remaining rounds send i characters and expect
        // i back, including an empty text for 0.
        const std::u16string text = (i % 5 == t % 5) ? u"collect" : u"length:" + std::u16string(i, u'弹');
        // The number returned by "collect" is not fixed, so only its status counts here.
        if (Run(text, &value) == S_OK && (text == u"collect" || value == static_cast<DWORD>(i)))
          good.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(6 * 20, good.load());
  // Released only after the others have been joined, so the idle thread rests through all of their
  // collections.
  release = true;
  idle.join();
  // Threads that called and ended leave the runtime working.
  EXPECT_EQ(S_OK, Run(u"collect", &result));
  EXPECT_GT(result, 0u);
}

// The ping makes sure that the runtime is loaded before Stop. Afterwards calls are refused and the
// result is left alone, but the library stays mapped, unlike a native module, which Stop unloads.
TEST_F(ManagedTest, StopLeavesTheRuntimeLoadedAndAnswersNothing) {
  DWORD result = kUntouched;
  ASSERT_EQ(S_OK, Run(u"ping", &result));
  EXPECT_EQ(S_OK, objects_.runtimeHost->Stop());
  result = kUntouched;
  EXPECT_EQ(HOST_E_CLRNOTAVAILABLE, Run(u"ping", &result));
  EXPECT_EQ(kUntouched, result);
  EXPECT_TRUE(ProcessMaps("libmonosgen"));
}

// Leaves out the fixture because it needs a native engine in the tree and a managed assembly
// beside it. No managed call may have come earlier in the process, since the runtime's start is
// tried only once.
TEST(ManagedStartTest, RuntimeThatCannotStartFailsEveryCallWithOneLogLine) {
  test_support::TempInstallTree tree(test_support::Engine::Recording);
  WriteFile("managed.dll", ReadFile(CLR_TEST_MANAGED_ENGINE));
  // Has to be set before the first managed call, which is when the backend is loaded.
  ClrLayer_SetManagedBackend("libclr_missing.so");
  HostingObjects objects;
  objects.Obtain(true);
  testing::internal::CaptureStderr();
  // Three calls but one log line: the failed start is remembered, and later calls return the same
  // status without trying or logging again.
  for (int i = 0; i < 3; ++i) {
    DWORD result = kUntouched;
    EXPECT_EQ(CLR_E_SHIM_RUNTIME, objects.runtimeHost->ExecuteInDefaultAppDomain(
                                      u"managed.dll", kType, u"Command", u"ping", &result));
    EXPECT_EQ(kUntouched, result);
  }
  // Undone too late: the start has been tried.
  ClrLayer_SetManagedBackend(nullptr);
  DWORD result = kUntouched;
  EXPECT_EQ(CLR_E_SHIM_RUNTIME, objects.runtimeHost->ExecuteInDefaultAppDomain(
                                    u"managed.dll", kType, u"Command", u"ping", &result));
  // Ends the capture, which covers the three calls and the one made after the backend was set
  // back.
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, std::count(log.begin(), log.end(), '\n')) << log;
  EXPECT_NE(std::string::npos, log.find("libclr_missing.so")) << log;
  // Native modules are not the runtime's business.
  EXPECT_EQ(S_OK, objects.runtimeHost->ExecuteInDefaultAppDomain(kEngine, kType, u"Command",
                                                                 u"x", &result));
  objects.ReleaseAll();
}

}  // namespace

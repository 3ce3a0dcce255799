// Endpoint windows over their life: creation, delivery from other threads,
// closing, the end of the owning thread, and teardown at unload.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "endpoint_fixture.h"
#include "endpoints/endpoint_liveness.h"

namespace endpoint_test {
namespace {

bool IsLive(HWND window) {
  PluginGuard guard(PluginLock());
  InstanceEntry* entry = FindByWindow(window);
  return entry && IsLiveEndpoint(*entry);
}

// Dispatches this thread's messages until `done` is set.
void PumpUntil(const std::atomic<bool>& done) {
  MSG msg;
  while (!done.load()) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(1);
  }
}

// A thread that owns one endpoint window. It pumps messages, or, when told
// to block, waits without pumping, until it is released.
class WindowThread {
 public:
  explicit WindowThread(bool pump) : pump_(pump) {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return window_ != nullptr || failed_; });
  }
  ~WindowThread() { Finish(); }

  HWND window() const { return window_; }
  void Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run() {
    HWND window = CreateMessageWindow();
    if (window) AppendEndpoint(window, nullptr);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      window_ = window;
      failed_ = window == nullptr;
    }
    ready_.notify_all();
    if (pump_) {
      PumpUntil(stop_);
    } else {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait(lock, [this] { return release_; });
    }
  }

  const bool pump_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_, released_;
  HWND window_ = nullptr;
  bool failed_ = false;
  bool release_ = false;
  std::atomic<bool> stop_{false};
};

class WindowLifecycleTest : public EndpointTest {};

TEST_F(WindowLifecycleTest, EveryCallMakesAWindowThoughTheClassExists) {
  const int before = Win32Layer_LiveWindowCount();
  HWND first = CreateMessageWindow();
  HWND second = CreateMessageWindow();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(Win32Layer_LiveWindowCount(), before + 2);
  EXPECT_EQ(GetWindowThreadProcessId(first, nullptr), GetCurrentThreadId());
  EXPECT_EQ(GetWindowLongPtrW(first, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&MessageWindowProc));
}

// What CreateWindowExW was asked for, seen by a procedure registered under
// the class name before the plug-in registers it.
struct CreationSeen {
  bool seen = false;
  CREATESTRUCTW args = {};
  std::u16string className, windowName;
};
CreationSeen creationSeen;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE && lParam) {
    const CREATESTRUCTW* args = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    creationSeen.seen = true;
    creationSeen.args = *args;
    creationSeen.className = Text(args->lpszClass);
    creationSeen.windowName = Text(args->lpszName);
  }
  return MessageWindowProc(window, message, wParam, lParam);
}

TEST_F(WindowLifecycleTest, WindowIsAHiddenTopLevelWindowOfTheExecutable) {
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = MIRAVO_WINDOW_CLASS;
  ASSERT_NE(RegisterClassW(&windowClass), 0);

  HWND window = CreateMessageWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(creationSeen.seen);
  const CREATESTRUCTW& args = creationSeen.args;
  EXPECT_EQ(creationSeen.className, u"MiravoQuendo Message-Only-Window");
  EXPECT_EQ(creationSeen.windowName, u"MiravoQuendo Message-Only-Window");
  EXPECT_EQ(static_cast<DWORD>(args.style), 0x00FF0000u);
  EXPECT_EQ(args.dwExStyle, 0u);
  EXPECT_EQ(args.x, CW_USEDEFAULT);
  EXPECT_EQ(args.y, CW_USEDEFAULT);
  EXPECT_EQ(args.cx, CW_USEDEFAULT);
  EXPECT_EQ(args.cy, CW_USEDEFAULT);
  EXPECT_EQ(args.hwndParent, nullptr);
  EXPECT_EQ(args.hMenu, nullptr);
  EXPECT_EQ(args.hInstance, GetModuleHandleW(nullptr));
  EXPECT_EQ(args.lpCreateParams, nullptr);
}

TEST_F(WindowLifecycleTest, NoExecutableModuleMakesNoWindow) {
  const int before = Win32Layer_LiveWindowCount();
  Win32Layer_SetNoExecutableModule(TRUE);
  EXPECT_EQ(CreateMessageWindow(), nullptr);
  Win32Layer_SetNoExecutableModule(FALSE);
  EXPECT_EQ(Win32Layer_LiveWindowCount(), before);
}

TEST_F(WindowLifecycleTest, WindowCreationFailureGivesNull) {
  Win32Layer_FailWindowCreation(1);
  EXPECT_EQ(CreateMessageWindow(), nullptr);
  EXPECT_NE(CreateMessageWindow(), nullptr);
}

TEST_F(WindowLifecycleTest, CloseDestroysTheWindowAndItsEntryIsNoLongerLive) {
  HWND window = MakeEndpoint(NewElement());
  HWND other = MakeEndpoint(NewElement());
  const InstanceEntry before = Entry(window);

  EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);

  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(IsWindow(other));
  const InstanceEntry after = Entry(window);
  EXPECT_FALSE(IsLive(window));
  EXPECT_EQ(after.window, window);
  EXPECT_EQ(Text(after.innerId), Text(before.innerId));
  EXPECT_EQ(Text(after.text), u"sentinel");
  EXPECT_EQ(InstanceCount(), 2u);
  EXPECT_TRUE(IsLive(other));
}

LRESULT CALLBACK ForeignClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// An endpoint is live while its window exists as a window of the class and
// as this entry's: messages that merely announce an end change nothing.
TEST_F(WindowLifecycleTest, EntryIsLiveWhileItsWindowIsItsOwn) {
  const HWND plain = MakeEndpoint(NewElement());
  const HWND sentDestroy = MakeEndpoint(NewElement());
  const HWND sentNcDestroy = MakeEndpoint(NewElement());
  const HWND closed = MakeEndpoint(NewElement());
  SendMessageW(sentDestroy, WM_DESTROY, 0, 0);
  SendMessageW(sentNcDestroy, WM_NCDESTROY, 0, 0);
  SendMessageW(closed, WM_CLOSE, 0, 0);

  WNDCLASSW foreignClass = {};
  foreignClass.lpfnWndProc = ForeignClassProc;
  foreignClass.lpszClassName = TEXT("Not an endpoint");
  ASSERT_NE(RegisterClassW(&foreignClass), 0);
  const HWND foreign = CreateWindowExW(0, TEXT("Not an endpoint"), nullptr, 0, 0, 0, 0, 0,
                                       nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(foreign, nullptr);
  for (HWND window : {foreign, plain, static_cast<HWND>(nullptr)}) {
    // `plain` a second time: the later entry does not own the window.
    InstanceEntry entry;
    entry.window = window;
    entry.innerId = TEXT("later");
    PluginGuard guard(PluginLock());
    AppendInstance(entry);
  }

  PluginGuard guard(PluginLock());
  std::vector<std::pair<HWND, bool>> seen;
  for (const InstanceEntry* entry = instanceList.first; entry != instanceList.last; ++entry)
    seen.emplace_back(entry->window, IsLiveEndpoint(*entry));
  EXPECT_EQ(seen, (std::vector<std::pair<HWND, bool>>{{plain, true},
                                                       {sentDestroy, true},
                                                       {sentNcDestroy, true},
                                                       {closed, false},
                                                       {foreign, false},
                                                       {plain, false},
                                                       {nullptr, false}}));
  EXPECT_TRUE(IsEndpointWindow(plain));
  EXPECT_FALSE(IsEndpointWindow(foreign));
  DestroyWindow(foreign);
  UnregisterClassW(TEXT("Not an endpoint"), nullptr);
}

TEST_F(WindowLifecycleTest, WindowOfAThreadThatEndsIsClosed) {
  const int before = Win32Layer_LiveWindowCount();
  HWND window;
  {
    WindowThread owner(/*pump=*/false);
    window = owner.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsLive(window));
  }
  EXPECT_FALSE(IsLive(window));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Win32Layer_LiveWindowCount(), before);
}

TEST_F(WindowLifecycleTest, CopyDataFromAnotherThreadIsHandledByTheOwnersPump) {
  WindowThread owner(/*pump=*/true);
  HWND window = owner.window();
  ASSERT_NE(window, nullptr);

  std::atomic<LRESULT> result{-1};
  std::thread sender([&] {
    // The payload lives only for the call; the entry keeps its own copy.
    std::vector<unsigned char> payload = Utf16Bytes(u"from another thread", true);
    result = SendCopyData(window, CopyDataText, payload);
    payload.assign(payload.size(), 0xEE);
  });
  sender.join();

  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(Text(Entry(window).text), u"from another thread");
}

TEST_F(WindowLifecycleTest, DestroyMessageWindowsTakesDownWindowsOfEveryThread) {
  const int before = Win32Layer_LiveWindowCount();
  HWND own = MakeEndpoint(NewElement());
  HWND retired = MakeEndpoint(NewElement());
  {
    PluginGuard guard(PluginLock());
    RetireInstance(SourceIdText(retired).Array());
  }
  HWND closedEarlier = MakeEndpoint(nullptr);
  SendMessageW(closedEarlier, WM_CLOSE, 0, 0);
  {
    // An entry whose window was never made.
    InstanceEntry failed;
    failed.innerId = TEXT("0");
    PluginGuard guard(PluginLock());
    AppendInstance(failed);
  }
  WindowThread pumping(/*pump=*/true);
  ASSERT_NE(pumping.window(), nullptr);

  DestroyMessageWindows();

  EXPECT_EQ(Win32Layer_LiveWindowCount(), before);
  for (HWND window : {own, retired, closedEarlier, pumping.window()}) {
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsLive(window));
  }
  EXPECT_EQ(InstanceCount(), 5u) << "entries stay until module teardown";

  // The class is gone too: it can be registered afresh (unless windows of
  // it made before this test still live).
  if (before != 0) return;
  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = MIRAVO_WINDOW_CLASS;
  EXPECT_NE(RegisterClassW(&windowClass), 0);
  UnregisterClassW(MIRAVO_WINDOW_CLASS, GetModuleHandleW(nullptr));
}

TEST_F(WindowLifecycleTest, WindowOfAThreadThatDoesNotAnswerIsDetached) {
  const int before = Win32Layer_LiveWindowCount();
  WindowThread blocked(/*pump=*/false);
  HWND window = blocked.window();
  ASSERT_NE(window, nullptr);

  DestroyMessageWindows();

  // The window lives on until its thread ends, but no longer calls in here.
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  const auto lines = obs_host::Recorded().logLines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind(u"DestroyMessageWindows: window ", 0), 0u);
  EXPECT_EQ(lines[1], u"DestroyMessageWindows: the window class stays registered while detached "
                      u"windows live; the module stays loaded");

  blocked.Finish();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Win32Layer_LiveWindowCount(), before);
}

}  // namespace
}  // namespace endpoint_test

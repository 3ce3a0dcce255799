#include "bridge_thread.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <util/base.h>

namespace miravo_obs {
namespace {

constexpr UINT kTasksMessage = 0x8001;  // WM_APP + 1
constexpr UINT kFrameMessage = 0x8002;  // WM_APP + 2
constexpr UINT kEndWaitsMessage = 0x8003;  // WM_APP + 3
const WCHAR kWindowClass[] = TEXT("MiravoDanmuBridge");

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> tasks;
  bool ready = false, startFailed = false;
  bool tickerStop = false, frameWanted = false;
  HWND window = nullptr;
  std::thread bridge, ticker;
  Bridge::FrameWork frame;
};

State& S() {
  static State* state = new State;  // never destroyed: threads may outlive statics
  return *state;
}

std::atomic<bool> running{false};
bool inTask = false;   // bridge thread only
bool inFrame = false;  // bridge thread only

void RunTasks() {
  if (inTask) return;  // the running task's loop will come to them
  State& s = S();
  inTask = true;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.tasks.empty()) break;
      task = std::move(s.tasks.front());
      s.tasks.pop_front();
    }
    task();
  }
  inTask = false;
}

LRESULT CALLBACK BridgeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kTasksMessage) {
    RunTasks();
    return 0;
  }
  // The module is unloading while a task waits in a loop of its own (the
  // settings form's): a WM_QUIT ends that wait as it ends the classic host's
  // waits when the host quits, so the form closes and the unload goes on
  // instead of waiting for the streamer to answer a dialog.
  if (message == kEndWaitsMessage) {
    if (inTask) PostQuitMessage(0);
    return 0;
  }
  if (message == kFrameMessage) {
    if (!inFrame) {
      inFrame = true;
      S().frame();
      inFrame = false;
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void BridgeMain() {
  State& s = S();
  WNDCLASSW wc{};
  wc.lpfnWndProc = BridgeWindowProc;
  wc.lpszClassName = kWindowClass;
  wc.hInstance = GetModuleHandleW(nullptr);
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, kWindowClass, TEXT(""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.window = window;
    s.ready = window != nullptr;
    s.startFailed = window == nullptr;
  }
  s.changed.notify_all();
  if (!window) return;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  RunTasks();
  DestroyWindow(window);
  // Messages that were on the way to a window destroyed meanwhile.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  UnregisterClassW(kWindowClass, wc.hInstance);
}

void TickerMain() {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.mutex);
  for (;;) {
    s.changed.wait(lock, [&] { return s.tickerStop || s.frameWanted; });
    if (s.tickerStop) return;
    s.frameWanted = false;
    HWND window = s.window;
    lock.unlock();
    // Waits for the bridge (our own thread waits, never libobs's).
    SendMessageW(window, kFrameMessage, 0, 0);
    lock.lock();
  }
}

}  // namespace

bool Bridge::Start(FrameWork frame) {
  State& s = S();
  s.frame = std::move(frame);
  s.ready = s.startFailed = s.tickerStop = s.frameWanted = false;
  s.bridge = std::thread(BridgeMain);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.changed.wait(lock, [&] { return s.ready || s.startFailed; });
  }
  if (s.startFailed) {
    s.bridge.join();
    blog(LOG_ERROR, "[miravo-danmu] the bridge thread could not make its window");
    return false;
  }
  s.ticker = std::thread(TickerMain);
  running = true;
  return true;
}

void Bridge::Stop(std::function<void()> last) {
  State& s = S();
  if (!running.exchange(false)) return;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tickerStop = true;
  }
  s.changed.notify_all();
  s.ticker.join();  // the bridge still takes its frame message meanwhile
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tasks.push_back(std::move(last));
    s.tasks.push_back([] { PostQuitMessage(0); });
  }
  HWND window;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    window = s.window;
  }
  PostMessageW(window, kTasksMessage, 0, 0);
  PostMessageW(window, kEndWaitsMessage, 0, 0);
  s.bridge.join();
  // Tasks posted from now on (a source OBS destroys after the unload) are
  // dropped: the plug-in is gone.
  std::lock_guard<std::mutex> lock(s.mutex);
  s.window = nullptr;
  s.tasks.clear();
}

bool Bridge::Post(std::function<void()> task) {
  State& s = S();
  HWND window;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.window) return false;
    s.tasks.push_back(std::move(task));
    window = s.window;
  }
  PostMessageW(window, kTasksMessage, 0, 0);
  return true;
}

void Bridge::Run(std::function<void()> task) {
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  const bool posted = Post([&] {
    task();
    std::lock_guard<std::mutex> lock(doneMutex);
    done = true;
    doneChanged.notify_all();
  });
  if (!posted) return;
  std::unique_lock<std::mutex> lock(doneMutex);
  doneChanged.wait(lock, [&] { return done; });
}

void Bridge::RequestFrame() {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!running || s.frameWanted) return;
    s.frameWanted = true;
  }
  s.changed.notify_all();
}

}  // namespace miravo_obs

/*
 * Keeps the shared table of windows and the per-thread queues, and runs the calls into window
 * procedures. A thread's first CurrentQueue call builds a thread_local record, whose destructor
 * takes the thread's windows down at exit. A message sent to a thread is popped from its incoming
 * list, run unlocked, and answered by setting its state and waking the sender. Destruction has two
 * steps: destroying is set before the procedure is told, destroyed when RemoveWindowLocked takes
 * the window out.
 */
#include "window_state.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace win32layer {
namespace {

std::atomic<uint64_t> g_deliveredMessages{0};

// A thread's windows are taken down when it ends. Their procedures get
// WM_DESTROY and WM_NCDESTROY, like windows destroyed on purpose, unless the
// code of the procedure is no longer mapped (its module was unloaded while
// the window lived): then the window is just dropped.
bool CodeIsMapped(WNDPROC procedure) {
  Dl_info info{};
  return procedure != nullptr && dladdr(reinterpret_cast<void*>(procedure), &info) != 0;
}

void EndThread(const std::shared_ptr<ThreadQueue>& queue) {
  WindowState& state = State();
  std::unique_lock<std::mutex> lock(state.mutex);
  // CreateWindowExW tests this flag under the same mutex, so from here on the thread's set of
  // windows can only shrink.
  queue->ended = true;
  for (auto& sent : queue->incoming) {
    sent->state = SendState::Failed;
    sent->sender->wake.notify_all();
  }
  queue->incoming.clear();
  queue->posted.clear();
  // A procedure may destroy further windows while its own goes down; new
  // windows cannot be made by an ending thread, so this ends.
  for (;;) {
    // Gathered into a separate list because the lock is dropped around each DestroyWindowNow, and
    // the map may change meanwhile.
    std::vector<std::shared_ptr<Window>> owned;
    for (auto& entry : state.windows)
      if (entry.second->owner == queue && !entry.second->destroying) owned.push_back(entry.second);
    if (owned.empty()) break;
    std::sort(owned.begin(), owned.end(),
              [](const std::shared_ptr<Window>& a, const std::shared_ptr<Window>& b) {
                return a->serial < b->serial;
              });
    for (auto& window : owned) {
      // The procedure of an earlier window in the list may have destroyed this one while the lock
      // was open.
      if (window->destroyed || window->destroying) continue;
      if (CodeIsMapped(window->procedure)) {
        lock.unlock();
        DestroyWindowNow(window, true);
        lock.lock();
      } else {
        RemoveWindowLocked(window);
      }
    }
  }
  // Windows caught half-way (destroying) are dropped as they are.
  std::vector<std::shared_ptr<Window>> rest;
  for (auto& entry : state.windows)
    if (entry.second->owner == queue) rest.push_back(entry.second);
  for (auto& window : rest) RemoveWindowLocked(window);
}

struct ThreadRecord {
  // Shared, since windows and sent messages hold the queue too and may outlive this record.
  std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
  ThreadRecord() { queue->threadId = GetCurrentThreadId(); }
  ~ThreadRecord();
};

// Set once the record has finished tearing down; trivially destructible, so
// it can still be read by thread_local destructors that run after it.
thread_local bool t_recordGone = false;

ThreadRecord::~ThreadRecord() {
  EndThread(queue);
  // Raised only after EndThread, so a procedure handling WM_DESTROY still gets this queue from
  // CurrentQueue and DestroyWindow accepts the thread as owner.
  t_recordGone = true;
}

}  // namespace

WindowState& State() {
  static WindowState* state = new WindowState;
  return *state;
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (t_recordGone) return nullptr;
  thread_local ThreadRecord record;
  return record.queue;
}

std::shared_ptr<Window> FindWindowLocked(HWND handle) {
  if (handle == nullptr) return nullptr;
  WindowState& state = State();
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  auto exact = state.windows.find(value);
  if (exact != state.windows.end()) return exact->second;
  // With only 0x00070A3C in the table, 0x100070A3C misses the exact lookup and is found here by
  // its low half. The map has no useful order, so the serial decides between several matches.
  const uint32_t low = static_cast<uint32_t>(value);
  std::shared_ptr<Window> best;
  for (auto& entry : state.windows) {
    if (static_cast<uint32_t>(entry.first) != low) continue;
    if (!best || entry.second->serial < best->serial) best = entry.second;
  }
  return best;
}

std::shared_ptr<Window> FindWindowOrFailLocked(HWND handle) {
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

LRESULT CallProcedure(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                      LPARAM lParam) {
  g_deliveredMessages.fetch_add(1, std::memory_order_relaxed);
  {
    WindowState& state = State();
    // Held for the count alone. The mutex is not recursive, and the procedure may take it again
    // through calls such as IsWindow.
    std::lock_guard<std::mutex> guard(state.mutex);
    state.deliveries[reinterpret_cast<uintptr_t>(window)][message]++;
  }
  // SetWindowLongPtrW can store a null procedure.
  if (procedure == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return procedure(window, message, wParam, lParam);
}

uint64_t DeliveredMessageCount() { return g_deliveredMessages.load(); }

bool DeliverOneSentLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& self) {
  if (self.incoming.empty()) return false;
  std::shared_ptr<SentMessage> sent = self.incoming.front();
  // Popped before it runs, so a nested delivery cannot run it twice, and RemoveWindowLocked does
  // not fail it if the procedure destroys its own window.
  self.incoming.pop_front();
  if (sent->window->destroyed) {
    sent->state = SendState::Failed;
    sent->sender->wake.notify_all();
    return true;
  }
  sent->state = SendState::Running;
  const WNDPROC procedure = sent->window->procedure;
  const HWND handle = AsHandle(*sent->window);
  lock.unlock();
  const LRESULT result = CallProcedure(procedure, handle, sent->message, sent->wParam,
                                       sent->lParam);
  lock.lock();
  // Result and state change under one lock, so a sender that sees Done under the mutex also sees
  // the result.
  sent->result = result;
  sent->state = SendState::Done;
  sent->sender->wake.notify_all();
  return true;
}

void DeliverSentMessagesLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& self) {
  while (DeliverOneSentLocked(lock, self)) {
  }
}

void RemoveWindowLocked(const std::shared_ptr<Window>& window) {
  // A repeat call must stop here. Otherwise, with two live windows in a class, removing one twice
  // would bring liveWindows to 0 and let UnregisterClassW drop a class still in use.
  if (window->destroyed) return;
  WindowState& state = State();
  window->destroyed = true;
  window->destroying = true;
  auto found = state.windows.find(window->handle);
  if (found != state.windows.end() && found->second == window) state.windows.erase(found);
  window->windowClass->liveWindows--;
  ThreadQueue& owner = *window->owner;
  const HWND handle = AsHandle(*window);
  owner.posted.erase(std::remove_if(owner.posted.begin(), owner.posted.end(),
                                    [handle](const MSG& msg) { return msg.hwnd == handle; }),
                     owner.posted.end());
  for (auto it = owner.incoming.begin(); it != owner.incoming.end();) {
    if ((*it)->window == window) {
      (*it)->state = SendState::Failed;
      (*it)->sender->wake.notify_all();
      it = owner.incoming.erase(it);
    } else {
      ++it;
    }
  }
}

void DestroyWindowNow(const std::shared_ptr<Window>& window, bool sendDestroy) {
  WindowState& state = State();
  const HWND handle = AsHandle(*window);
  WNDPROC procedure;
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    if (window->destroyed) return;
    // From now on DestroyWindow returns at once for this window, so calling it from WM_DESTROY
    // does not recurse. The window stays in the table and can still be looked up.
    window->destroying = true;
    procedure = window->procedure;
  }
  if (sendDestroy) {
    CallProcedure(procedure, handle, WM_DESTROY, 0, 0);
    std::lock_guard<std::mutex> guard(state.mutex);
    if (window->destroyed) return;
    procedure = window->procedure;  // WM_DESTROY may have replaced it
  }
  CallProcedure(procedure, handle, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::mutex> guard(state.mutex);
  RemoveWindowLocked(window);
}

// Reads up to the first zero, so the name must be non-null, terminated text; FindClassLocked sorts
// out null and atoms first. "MyWnd" gives "mywnd", and characters outside A to Z pass unchanged.
std::u16string FoldClassName(const char16_t* name) {
  std::u16string folded;
  for (const char16_t* p = name; *p != 0; ++p)
    folded.push_back(*p >= u'A' && *p <= u'Z' ? static_cast<char16_t>(*p - u'A' + u'a') : *p);
  return folded;
}

}  // namespace win32layer

// Sent and posted messages, thread-affine as on the platform.
//
// Stands in for SendMessageW, SendMessageTimeoutW, PostMessageW, PeekMessageW,
// GetMessageW, TranslateMessage, DispatchMessageW and PostQuitMessage.
// A send to a window of the calling thread calls its procedure directly. A
// send to another thread's window is queued on that thread and runs there
// when it takes messages (PeekMessageW, GetMessageW) or itself waits in a
// send; the sender waits, still running sends made to its own windows, so
// two threads sending to each other cannot deadlock and a pointer in lParam
// (a WM_COPYDATA payload) stays valid for exactly the call. A pending send
// fails (returns 0) when its window is destroyed or its thread ends.
// SendMessageTimeoutW withdraws a send that has not started when the time is
// up; once its procedure runs, the sender waits for it to return, since the
// procedure may still be reading the sender's memory. Left out: keyboard
// translation, hooks, message priorities (input, paint, timer), broadcasts
// and SMTO_ABORTIFHUNG.
#include <windows.h>

#include <algorithm>
#include <chrono>

#include "window_state.h"

using namespace win32layer;

namespace {

// The platform's limit of posted messages per thread.
const size_t kPostedLimit = 10000;

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

bool SendToWindow(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool timed,
                  UINT timeoutMs, UINT flags, LRESULT* result) {
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  WindowState& state = State();
  std::unique_lock<std::mutex> lock(state.mutex);
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (self && window->owner == self) {
    const WNDPROC procedure = window->procedure;
    lock.unlock();
    *result = CallProcedure(procedure, AsHandle(*window), message, wParam, lParam);
    return true;
  }
  if (window->owner->ended) {  // its thread is taking its windows down
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // A thread late in its exit has no queue any more; it waits on a private
  // one that nobody sends to.
  std::shared_ptr<ThreadQueue> waiter = self ? self : std::make_shared<ThreadQueue>();
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = waiter;
  ThreadQueue& owner = *window->owner;
  owner.incoming.push_back(sent);
  owner.wake.notify_all();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const bool runIncoming = self && (flags & SMTO_BLOCK) == 0;
  for (;;) {
    if (sent->state == SendState::Done) {
      *result = sent->result;
      return true;
    }
    if (sent->state == SendState::Failed) {
      lock.unlock();
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (runIncoming && DeliverOneSentLocked(lock, *waiter)) continue;
    if (timed && sent->state == SendState::Pending) {
      if (std::chrono::steady_clock::now() >= deadline) {
        auto found = std::find(owner.incoming.begin(), owner.incoming.end(), sent);
        if (found != owner.incoming.end()) owner.incoming.erase(found);
        lock.unlock();
        SetLastError(ERROR_TIMEOUT);
        return false;
      }
      waiter->wake.wait_until(lock, deadline);
    } else {
      waiter->wake.wait(lock);
    }
  }
}

bool Matches(const MSG& msg, HWND filter, UINT filterMin, UINT filterMax) {
  if (filter == kThreadMessagesOnly) {
    if (msg.hwnd != nullptr) return false;
  } else if (filter != nullptr && msg.hwnd != filter) {
    return false;
  }
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

// The oldest posted message that passes the filter, then WM_QUIT once the
// queue holds no other. Call with the mutex held.
bool TakePostedLocked(ThreadQueue& self, HWND filter, UINT filterMin, UINT filterMax,
                      bool remove, MSG* out) {
  for (auto it = self.posted.begin(); it != self.posted.end(); ++it) {
    if (!Matches(*it, filter, filterMin, filterMax)) continue;
    *out = *it;
    if (remove) self.posted.erase(it);
    return true;
  }
  if (!self.quitPosted) return false;
  MSG quit{};
  quit.message = WM_QUIT;
  quit.wParam = static_cast<WPARAM>(static_cast<intptr_t>(self.quitCode));
  quit.time = GetTickCount();
  if (filter != nullptr && filter != kThreadMessagesOnly) return false;
  if (!Matches(quit, nullptr, filterMin, filterMax)) return false;
  *out = quit;
  if (remove) self.quitPosted = false;
  return true;
}

// The filter as the real handle of the window it names; false when it names
// no window. Call with the mutex held.
bool ResolveFilterLocked(HWND filter, HWND* resolved) {
  if (filter == nullptr || filter == kThreadMessagesOnly) {
    *resolved = filter;
    return true;
  }
  std::shared_ptr<Window> window = FindWindowLocked(filter);
  if (!window) return false;
  *resolved = AsHandle(*window);
  return true;
}

}  // namespace

extern "C" {

LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  return SendToWindow(window, message, wParam, lParam, false, 0, SMTO_NORMAL, &result) ? result
                                                                                        : 0;
}

LRESULT WINAPI SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT flags, UINT timeoutMs, DWORD_PTR* result) {
  LRESULT value = 0;
  if (!SendToWindow(window, message, wParam, lParam, true, timeoutMs, flags, &value)) return 0;
  if (result != nullptr) *result = static_cast<DWORD_PTR>(value);
  return 1;
}

BOOL WINAPI PostMessageW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::shared_ptr<ThreadQueue> target;
  MSG msg{};
  if (handle == nullptr) {  // a message for the calling thread itself
    target = self;
  } else {
    std::shared_ptr<Window> window = FindWindowLocked(handle);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    target = window->owner;
    msg.hwnd = AsHandle(*window);
  }
  if (!target || target->ended) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (target->posted.size() >= kPostedLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  target->posted.push_back(msg);
  target->wake.notify_all();
  return TRUE;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeMessage) {
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  if (msg == nullptr || !self) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowState& state = State();
  std::unique_lock<std::mutex> lock(state.mutex);
  DeliverSentMessagesLocked(lock, *self);
  HWND filter = nullptr;
  if (!ResolveFilterLocked(window, &filter)) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TakePostedLocked(*self, filter, filterMin, filterMax, (removeMessage & PM_REMOVE) != 0,
                          msg)
             ? TRUE
             : FALSE;
}

BOOL WINAPI GetMessageW(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  if (msg == nullptr || !self) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  WindowState& state = State();
  std::unique_lock<std::mutex> lock(state.mutex);
  for (;;) {
    DeliverSentMessagesLocked(lock, *self);
    HWND filter = nullptr;
    // A filter window that goes away while we wait ends the wait.
    if (!ResolveFilterLocked(window, &filter)) {
      lock.unlock();
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (TakePostedLocked(*self, filter, filterMin, filterMax, true, msg))
      return msg->message == WM_QUIT ? FALSE : TRUE;
    if (self->incoming.empty()) self->wake.wait(lock);
  }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  (void)msg;
  return FALSE;  // there are no key messages to turn into characters
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  WindowState& state = State();
  std::unique_lock<std::mutex> lock(state.mutex);
  std::shared_ptr<Window> window = FindWindowLocked(msg->hwnd);
  if (!window) {
    lock.unlock();
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (window->owner != self) {
    lock.unlock();
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  const WNDPROC procedure = window->procedure;
  lock.unlock();
  return CallProcedure(procedure, AsHandle(*window), msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  if (!self) return;
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  self->quitPosted = true;
  self->quitCode = exitCode;
  self->wake.notify_all();
}

}  // extern "C"

// The windowing layer's shared state: window classes, windows, and one
// message queue per thread that uses windows or sends to them.
//
// One mutex guards all of it. No window procedure ever runs with the mutex
// held: every call into a procedure goes through CallProcedure after the
// lock has been let go.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace win32layer {

struct ThreadQueue;

struct WindowClass {
  ATOM atom = 0;
  std::u16string name;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;
  int liveWindows = 0;
};

struct Window {
  uintptr_t handle = 0;
  uint64_t serial = 0;  // creation order, for the low-32-bit lookup
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  std::shared_ptr<ThreadQueue> owner;
  bool destroying = false;  // WM_DESTROY sent, still a window
  bool destroyed = false;   // gone from the table
};

enum class SendState { Pending, Running, Done, Failed };

// A message sent from one thread to a window of another. The sender waits
// on its own queue's condition until the state leaves Pending/Running.
struct SentMessage {
  std::shared_ptr<Window> window;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  SendState state = SendState::Pending;
  LRESULT result = 0;
  std::shared_ptr<ThreadQueue> sender;
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::condition_variable wake;
  std::deque<std::shared_ptr<SentMessage>> incoming;
  std::deque<MSG> posted;
  bool quitPosted = false;
  int quitCode = 0;
  bool ended = false;
};

struct WindowState {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::shared_ptr<WindowClass>> classes;  // by folded name
  ATOM nextAtom = 0xC000;
  std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
  std::unordered_set<uintptr_t> usedHandles;
  uintptr_t nextHandle = 0x00070A3C;
  uintptr_t chosenHandle = 0;
  int failCreations = 0;
  uint64_t nextSerial = 1;
  // Deliveries per window handle and message, for the test observations.
  std::unordered_map<uintptr_t, std::unordered_map<UINT, uint64_t>> deliveries;
};

// Never destroyed, so threads ending during process exit still find it.
WindowState& State();

// The calling thread's queue, made on first use. Null only very late in the
// thread's exit, after its windows have been taken down.
std::shared_ptr<ThreadQueue> CurrentQueue();

// The live window a handle names: the exact handle, or else (as the platform
// ignores the upper half of a handle) the earliest live window with the same
// low 32 bits. Call with the mutex held.
std::shared_ptr<Window> FindWindowLocked(HWND handle);
// The same, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
std::shared_ptr<Window> FindWindowOrFailLocked(HWND handle);

// Calls a procedure and counts the delivery. Call without the mutex.
LRESULT CallProcedure(WNDPROC procedure, HWND window, UINT message, WPARAM wParam,
                      LPARAM lParam);

// Number of calls into window procedures so far.
uint64_t DeliveredMessageCount();

// Runs the oldest message sent to the calling thread, if any; the lock is
// released while the procedure runs. Returns false when there was none.
bool DeliverOneSentLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& self);

// Delivers every pending sent message of the calling thread.
void DeliverSentMessagesLocked(std::unique_lock<std::mutex>& lock, ThreadQueue& self);

// Takes a window out of the table: its pending sends fail, its posted
// messages are dropped, its class loses a window. Call with the mutex held.
void RemoveWindowLocked(const std::shared_ptr<Window>& window);

// Sends WM_DESTROY and WM_NCDESTROY (or only WM_NCDESTROY) and removes the
// window. Call without the mutex, on the owner thread.
void DestroyWindowNow(const std::shared_ptr<Window>& window, bool sendDestroy);

inline HWND AsHandle(const Window& window) { return reinterpret_cast<HWND>(window.handle); }

// The class a name or atom names, or null. Call with the mutex held.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name);

// The key classes are found by: ASCII letters folded to lower case, as class
// names are compared without regard to case.
std::u16string FoldClassName(const char16_t* name);

}  // namespace win32layer

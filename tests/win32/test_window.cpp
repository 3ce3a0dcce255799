/*
 * Ties a window to a TestWindow object and logs what its procedure receives. CreateTestWindow
 * passes the object as the creation parameter, and TestProc takes it from WM_NCCREATE, keeps it in
 * the window's user data and finds it there for later messages. A message is recorded first, then
 * offered to the handler, and goes to DefWindowProcW if the handler declines it. A mutex guards
 * the log, since the window's thread may write it while another reads.
 */
#include "test_window.h"

const WCHAR kTestClass[] = TEXT("Win32LayerTestWindow");

TestWindow::~TestWindow() {
  if (hwnd == nullptr || !IsWindow(hwnd)) return;
  if (GetWindowLongPtrW(hwnd, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this))
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  // Only the owner thread can destroy a window, so elsewhere the window is merely detached. The
  // link is cut first, so this teardown is neither recorded nor handled.
  if (GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) DestroyWindow(hwnd);
}

std::vector<UINT> TestWindow::Messages() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<UINT> messages;
  for (const auto& record : records_) messages.push_back(record.message);
  return messages;
}

// Returns a copy, so callers can walk it without the lock.
std::vector<RecordedMessage> TestWindow::Records() {
  std::lock_guard<std::mutex> guard(mutex_);
  return records_;
}

int TestWindow::Count(UINT message) {
  std::lock_guard<std::mutex> guard(mutex_);
  int n = 0;
  for (const auto& record : records_) n += record.message == message;
  return n;
}

void TestWindow::Record(const RecordedMessage& record) {
  std::lock_guard<std::mutex> guard(mutex_);
  records_.push_back(record);
}

namespace {

LRESULT CALLBACK TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  TestWindow* window;
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    window = static_cast<TestWindow*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  } else {
    window = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (window == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  // The lock is released again before the handler runs, so a handler may cause further messages to
  // this window.
  window->Record({message, wParam, lParam, GetCurrentThreadId()});
  LRESULT result = 0;
  if (window->handler && window->handler(hwnd, message, wParam, lParam, &result)) return result;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void RegisterTestClass() {
  WNDCLASSW cls{};
  cls.lpfnWndProc = TestProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = kTestClass;
  // The result is ignored because every call after the first fails and leaves the class in place.
  RegisterClassW(&cls);
}

HWND CreateTestWindow(TestWindow* window) {
  RegisterTestClass();
  // `hwnd` is set only when creation is over. A handler running during creation must use its own
  // parameter.
  window->hwnd = CreateWindowExW(0, kTestClass, kTestClass, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), window);
  return window->hwnd;
}

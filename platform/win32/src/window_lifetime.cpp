// Windows: creation, destruction, procedures and per-window values.
//
// Stands in for CreateWindowExW, DestroyWindow, IsWindow, DefWindowProcW,
// Get/SetWindowLongPtrW and GetWindowThreadProcessId. A window belongs to the
// thread that created it and only that thread may destroy it. Handles are
// pointer-sized, increase, and are never handed out twice in a process.
// Left out: geometry, painting, visibility, parent/child and owner relations
// (a parent is only checked for being a window), window text and extra bytes.
#include <windows.h>

#include <unistd.h>

#include "window_state.h"

using namespace win32layer;

namespace {

const uintptr_t kHandleStep = 2;

// Gives the window its handle and puts it into the table; null (with the
// error set) when creation must fail. Call with the mutex held.
std::shared_ptr<Window> AddWindowLocked(WindowState& state, const std::shared_ptr<WindowClass>& cls,
                                        const std::shared_ptr<ThreadQueue>& owner) {
  if (state.failCreations > 0) {
    state.failCreations--;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uintptr_t value;
  if (state.chosenHandle != 0) {
    value = state.chosenHandle;
    state.chosenHandle = 0;
    if (state.usedHandles.count(value) != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  } else {
    while (state.usedHandles.count(state.nextHandle) != 0) state.nextHandle += kHandleStep;
    value = state.nextHandle;
    state.nextHandle += kHandleStep;
  }
  state.usedHandles.insert(value);
  auto window = std::make_shared<Window>();
  window->handle = value;
  window->serial = state.nextSerial++;
  window->windowClass = cls;
  window->procedure = cls->procedure;
  window->owner = owner;
  cls->liveWindows++;
  state.windows.emplace(value, window);
  return window;
}

}  // namespace

extern "C" {

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  WindowState& state = State();
  std::shared_ptr<Window> window;
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    if (!self || self->ended) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    std::shared_ptr<WindowClass> cls = FindClassLocked(className);
    if (!cls) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    if (parent != nullptr && parent != HWND_MESSAGE && !FindWindowLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    window = AddWindowLocked(state, cls, self);
    if (!window) return nullptr;
  }
  const HWND handle = AsHandle(*window);
  CREATESTRUCTW create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cy = height;
  create.cx = width;
  create.y = y;
  create.x = x;
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  const LPARAM createParam = reinterpret_cast<LPARAM>(&create);

  WNDPROC procedure = window->procedure;
  if (CallProcedure(procedure, handle, WM_NCCREATE, 0, createParam) == 0) {
    DestroyWindowNow(window, false);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    if (window->destroying) return nullptr;  // destroyed by its own WM_NCCREATE
    procedure = window->procedure;
  }
  if (CallProcedure(procedure, handle, WM_CREATE, 0, createParam) == -1) {
    DestroyWindowNow(window, true);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(state.mutex);
  return window->destroying ? nullptr : handle;
}

BOOL WINAPI DestroyWindow(HWND handle) {
  std::shared_ptr<ThreadQueue> self = CurrentQueue();
  WindowState& state = State();
  std::shared_ptr<Window> window;
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    window = FindWindowLocked(handle);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (window->owner != self) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (window->destroying) return TRUE;  // already on its way, e.g. from its WM_DESTROY
  }
  DestroyWindowNow(window, true);
  return TRUE;
}

BOOL WINAPI IsWindow(HWND handle) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return FindWindowLocked(handle) ? TRUE : FALSE;
}

LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  (void)wParam;
  (void)lParam;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND handle, int index, LONG_PTR newLong) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::shared_ptr<Window> window = FindWindowOrFailLocked(handle);
  if (!window) return 0;
  // A zero previous value is told from failure by a cleared error.
  SetLastError(ERROR_SUCCESS);
  LONG_PTR previous;
  switch (index) {
    case GWLP_WNDPROC:
      previous = reinterpret_cast<LONG_PTR>(window->procedure);
      window->procedure = reinterpret_cast<WNDPROC>(newLong);
      return previous;
    case GWLP_USERDATA:
      previous = window->userData;
      window->userData = newLong;
      return previous;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND handle, int index) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::shared_ptr<Window> window = FindWindowOrFailLocked(handle);
  if (!window) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(window->procedure);
    case GWLP_USERDATA:
      return window->userData;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

DWORD WINAPI GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::shared_ptr<Window> window = FindWindowOrFailLocked(handle);
  if (!window) return 0;
  if (processId != nullptr) *processId = static_cast<DWORD>(getpid());
  return window->owner->threadId;
}

}  // extern "C"

// Window class registration, and the class of a window.
//
// Stands in for RegisterClassW, UnregisterClassW and GetClassNameW. Classes are process-wide
// and found by name regardless of ASCII case, or by the atom registration
// returned. The instance handle is kept but not used to tell classes apart;
// class and window extra bytes, menus and system classes are left out.
#include <windows.h>

#include "window_state.h"

using namespace win32layer;

namespace {

// A class name given as an atom (MAKEINTATOM) instead of text.
bool IsAtom(LPCWSTR name) { return reinterpret_cast<uintptr_t>(name) <= 0xFFFF; }

}  // namespace

namespace win32layer {

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  WindowState& state = State();
  if (name == nullptr) return nullptr;
  if (IsAtom(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& entry : state.classes)
      if (entry.second->atom == atom) return entry.second;
    return nullptr;
  }
  auto found = state.classes.find(FoldClassName(name));
  return found == state.classes.end() ? nullptr : found->second;
}

}  // namespace win32layer

extern "C" {

ATOM WINAPI RegisterClassW(const WNDCLASSW* wndClass) {
  if (wndClass == nullptr || wndClass->lpszClassName == nullptr ||
      IsAtom(wndClass->lpszClassName) || wndClass->lpszClassName[0] == 0 ||
      wndClass->lpfnWndProc == nullptr || wndClass->cbClsExtra < 0 || wndClass->cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::u16string key = FoldClassName(wndClass->lpszClassName);
  if (state.classes.count(key) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  if (state.nextAtom == 0) {  // all 16384 atoms handed out
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto entry = std::make_shared<WindowClass>();
  entry->atom = state.nextAtom++;
  entry->name = wndClass->lpszClassName;
  entry->style = wndClass->style;
  entry->procedure = wndClass->lpfnWndProc;
  entry->instance = wndClass->hInstance;
  state.classes.emplace(std::move(key), entry);
  return entry->atom;
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  (void)instance;
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::shared_ptr<WindowClass> entry = FindClassLocked(className);
  if (!entry) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (entry->liveWindows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  state.classes.erase(FoldClassName(entry->name.c_str()));
  return TRUE;
}

int WINAPI GetClassNameW(HWND handle, LPWSTR className, int maxCount) {
  if (className == nullptr || maxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::shared_ptr<Window> window = FindWindowOrFailLocked(handle);
  if (!window) return 0;
  // Cut to the buffer, always terminated, as the platform does.
  const std::u16string& name = window->windowClass->name;
  const size_t count = name.size() < static_cast<size_t>(maxCount - 1) ? name.size()
                                                                       : static_cast<size_t>(maxCount - 1);
  name.copy(className, count);
  className[count] = 0;
  return static_cast<int>(count);
}

}  // extern "C"

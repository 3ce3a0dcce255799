// The test controls and observations of the windowing layer (win32_layer.h).
#include <windows.h>
#include <win32_layer.h>

#include "window_state.h"

using namespace win32layer;

extern "C" {

void Win32Layer_SetNextWindowHandle(uintptr_t value) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.chosenHandle = value;
}

void Win32Layer_FailWindowCreation(int count) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  state.failCreations = count > 0 ? count : 0;
}

int Win32Layer_LiveWindowCount(void) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  return static_cast<int>(state.windows.size());
}

uint64_t Win32Layer_DeliveredMessageCount(void) { return DeliveredMessageCount(); }

uint64_t Win32Layer_MessageCountFor(HWND window, UINT message) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  auto found = state.deliveries.find(reinterpret_cast<uintptr_t>(window));
  if (found == state.deliveries.end()) return 0;
  auto count = found->second.find(message);
  return count == found->second.end() ? 0 : count->second;
}

int Win32Layer_PendingSendCount(HWND handle) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::shared_ptr<Window> window = FindWindowLocked(handle);
  if (!window) return -1;
  int count = 0;
  for (const auto& sent : window->owner->incoming)
    if (sent->window == window) ++count;
  return count;
}

HWND Win32Layer_WindowFromId(int32_t id) {
  WindowState& state = State();
  std::lock_guard<std::mutex> guard(state.mutex);
  std::shared_ptr<Window> window =
      FindWindowLocked(reinterpret_cast<HWND>(static_cast<intptr_t>(id)));
  return window ? AsHandle(*window) : nullptr;
}

}  // extern "C"

// Enumeration of the top-level windows.
//
// Stands in for EnumWindows. Every window of the process counts as top-level
// here (the layer keeps no parent/child relation), and they are listed in
// the order they were made. The list is taken when the call starts; a window
// destroyed before its turn is skipped, one made meanwhile is not listed.
// Windows of other processes and of other desktops do not exist here.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "window_state.h"

using namespace win32layer;

extern "C" {

BOOL WINAPI EnumWindows(WNDENUMPROC enumProc, LPARAM lParam) {
  if (enumProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WindowState& state = State();
  std::vector<std::shared_ptr<Window>> listed;
  {
    std::lock_guard<std::mutex> guard(state.mutex);
    listed.reserve(state.windows.size());
    for (auto& entry : state.windows) listed.push_back(entry.second);
  }
  std::sort(listed.begin(), listed.end(),
            [](const std::shared_ptr<Window>& a, const std::shared_ptr<Window>& b) {
              return a->serial < b->serial;
            });
  for (const std::shared_ptr<Window>& window : listed) {
    {
      std::lock_guard<std::mutex> guard(state.mutex);
      if (window->destroyed) continue;
    }
    // The callback runs without the lock: it may create, destroy or send.
    if (!enumProc(AsHandle(*window), lParam)) return FALSE;
  }
  return TRUE;
}

}  // extern "C"

// On Windows: the owner is OBS's main window handle; the dialog process
// shows its dialog as an owned window of it, which Windows keeps above it.
// Raising finds the visible window of another process that it owns.
#include "dialog_window.h"

#include <windows.h>

#include <string>

#include <obs-frontend-api.h>

namespace miravo_obs {
namespace {

struct Search {
  HWND owner;
  bool raised;
};

BOOL CALLBACK RaiseIfOwned(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (GetWindow(window, GW_OWNER) != search->owner || process == GetCurrentProcessId() ||
      !IsWindowVisible(window))
    return TRUE;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  // OBS is the foreground process while its button is clicked, so it may
  // hand the foreground on.
  SetForegroundWindow(window);
  search->raised = true;
  return TRUE;
}

}  // namespace

uintptr_t MainWindowForDialogs() {
  return reinterpret_cast<uintptr_t>(obs_frontend_get_main_window_handle());
}

void SetDialogOwnerVariable(uintptr_t owner) {
  if (owner == 0) {
    SetEnvironmentVariableW(L"QUENDO_DIALOG_OWNER", nullptr);
    return;
  }
  SetEnvironmentVariableW(L"QUENDO_DIALOG_OWNER", std::to_wstring(owner).c_str());
}

bool RaiseOwnedDialog(uintptr_t owner) {
  if (owner == 0) return false;
  Search search{reinterpret_cast<HWND>(owner), false};
  EnumWindows(RaiseIfOwned, reinterpret_cast<LPARAM>(&search));
  return search.raised;
}

}  // namespace miravo_obs

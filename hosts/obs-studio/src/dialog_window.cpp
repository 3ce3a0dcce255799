#include "dialog_window.h"

#include <atomic>

namespace miravo_obs {
namespace {

std::atomic<uintptr_t> owner{0};

}  // namespace

void NameDialogOwner() {
  owner = MainWindowForDialogs();
  SetDialogOwnerVariable(owner);
}

bool RaiseSettingsDialog() { return RaiseOwnedDialog(owner); }

}  // namespace miravo_obs

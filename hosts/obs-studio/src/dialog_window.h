// The engine's settings dialog as a window of OBS's: it runs in a process
// of its own (the engine starts it), so OBS's main window is named to it
// through the process environment, and the module finds it again by that
// ownership to bring it to the front.
#pragma once

#include <stdint.h>

namespace miravo_obs {

// At load, on OBS's UI thread and before the engine starts: names OBS's
// main window to the dialogs to come.
void NameDialogOwner();
// Brings the open settings dialog to the front; false when none is found
// (not shown yet, or no main window). Any thread.
bool RaiseSettingsDialog();

// The platform's part.

// OBS's main window as another process can name it (a window handle on
// Windows, an X window id under X11); 0 when there is none to name: a
// libobs without OBS's window, or a Wayland session. Call on OBS's UI
// thread.
uintptr_t MainWindowForDialogs();

// Names `owner` to the dialogs the engine starts from now on, in the
// environment variable QUENDO_DIALOG_OWNER (0 removes it). Call before the
// engine starts: the environment is not changed while other threads read
// it.
void SetDialogOwnerVariable(uintptr_t owner);

// Brings to the front the window of another process that `owner` owns: the
// engine's settings dialog. False when there is none (yet).
bool RaiseOwnedDialog(uintptr_t owner);

}  // namespace miravo_obs

// Message boxes the streamer sees. Each text opens a box without waiting
// for it to close, so the thread that raised it (the bridge) goes on
// drawing and OBS's UI never waits on it: inside the OBS window a Qt
// message box on the UI thread (user_messages_posix.cpp), on Windows a
// MessageBoxW on a thread of its own, owned by OBS's main window
// (user_messages_windows.cpp). In a process without OBS's window (a
// headless libobs program) the host layer's "message box: <text>" log line
// is there as well.
#pragma once

#include <string>

namespace miravo_obs {

void ShowUserMessage(const std::string& utf8Text);
// Closes the boxes still open that belong to this module (at unload).
void CloseUserMessages();

}  // namespace miravo_obs

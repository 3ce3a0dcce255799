// Message boxes the streamer sees. Inside the OBS window (a QApplication
// exists) each text opens a Qt message box on the UI thread, without
// waiting for it to close, so the thread that raised it (the bridge) goes
// on drawing; in a process without one (a headless libobs program) the
// host layer's "message box: <text>" log line is all there is.
#pragma once

#include <string>

namespace miravo_obs {

void ShowUserMessage(const std::string& utf8Text);

}  // namespace miravo_obs

// The thread every classic call runs on, and the thread that paces it.
//
// The plug-in was written for a host whose threads take window messages:
// its windows belong to the thread that made them, and the engine sends to
// them synchronously. OBS's threads take none, and its graphics thread must
// never wait. So one thread of ours, the bridge, makes every classic call
// (LoadPlugin, create, SceneBegin/End, PrepareFrame, Render, configure,
// ReloadSettings, destroy, UnloadPlugin) and lives in a message loop; its
// own hidden window takes the work.
//
// - Tasks (Post) are queued and a message is posted to the bridge window;
//   the bridge runs them in order, never one inside another: a task that
//   arrives while one runs (the settings form's modal loop dispatches
//   posted messages) waits until it has finished.
// - Frames (RequestFrame, from libobs's video_tick) wake the ticker, a
//   second thread of ours, which sends the bridge window a frame message
//   and waits for it. Sent messages get through wherever the bridge takes
//   messages: in its own loop, and inside the engine's waits (the settings
//   form's modal loop, the pumping joins of "stop:"), so sources keep
//   drawing while a dialog is open. The graphics thread only sets a flag.
#pragma once

#include <functional>

namespace miravo_obs {

class Bridge {
 public:
  using FrameWork = std::function<void()>;

  // Starts both threads; `frame` runs on the bridge for each frame.
  static bool Start(FrameWork frame);
  // Runs the remaining tasks, then `last` on the bridge, and ends both
  // threads. A task waiting in a message loop of its own (the settings
  // form) gets a WM_QUIT, which ends that wait first.
  static void Stop(std::function<void()> last);

  // False (and the task dropped) when the bridge is not running: before
  // Start, and once Stop has ended it.
  static bool Post(std::function<void()> task);
  // Posts and waits until the task has run (not from the bridge itself);
  // returns at once when the bridge is not running.
  static void Run(std::function<void()> task);
  static void RequestFrame();
};

}  // namespace miravo_obs

// A headless libobs process for the module's tests: libobs started with
// libobs-opengl (llvmpipe), our module opened with obs_open_module +
// obs_init_module, OBS's log kept, and sources rendered offscreen and read
// back (obs_harness.cpp). On Linux (obs_harness_posix.cpp) with an X server
// of its own (Xvfb -displayfd, ended by its id when the process ends), on
// the X11 EGL platform, and a copy of the module's folder in a temporary
// directory (rooms written there); on Windows (obs_harness_windows.cpp, run
// under Wine by scripts/check-obs-windows) on the display it is given,
// with the package as its installer put it in OBS's ProgramData layout,
// found the way OBS's frontend finds it.
#pragma once

#include <stdint.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <obs.h>

namespace obs_test {

// How long a test waits for anything the module does.
constexpr std::chrono::seconds kLimit{30};

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
  // Pixels with any alpha.
  size_t InkCount() const;
  bool operator==(const Image& o) const {
    return width == o.width && height == o.height && bgra == o.bgra;
  }
};

// What the folder copy leaves out, for the failure cases.
enum class FolderCopy { kComplete, kWithoutEngine, kWithoutPluginModule };

class ObsProcess {
 public:
  // Starts libobs (on Linux Xvfb first, and copies the module's folder).
  // The module is not opened yet (LoadModule). `locale` is OBS's language.
  explicit ObsProcess(FolderCopy copy = FolderCopy::kComplete, const char* locale = "en-US");
  ~ObsProcess();

  std::string DataFolder() const { return folder + "/data"; }
  std::string ModulePath() const;
  // One comment per line, "user\tcontent".
  void WriteRoom(const std::string& name, const std::vector<std::string>& lines);
  // Opens and initialises our module (obs_open_module + obs_init_module);
  // the init's result.
  bool LoadModule();
  bool LoadModuleFrom(const std::string& binPath, const std::string& dataPath);

  // Log lines so far, and a wait for one holding `text` (false on time-out).
  std::vector<std::string> Log() const;
  bool LogHas(const std::string& text) const;
  bool WaitForLog(const std::string& text, std::chrono::milliseconds limit);

  // The source drawn offscreen at its own size (empty image at 0x0).
  Image Render(obs_source_t* source);
  // What `draw` draws on the graphics thread into a cleared width x height
  // target (orthographic, blend ONE/ZERO), read back.
  Image RenderWith(uint32_t width, uint32_t height, const std::function<void()>& draw);
  // Polls `done` every 20 ms until it holds or `limit` passes.
  static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

  // obs_shutdown (which unloads the module); once only.
  void Shutdown();

  // Windows of ours still there: the windowing layer's live windows (-1
  // when the layer is not loaded); on Windows this process's windows of the
  // plug-in's and the module's classes and its message boxes.
  static int LiveWindows();

 private:
  // obs_startup in `locale` and obs_reset_video with libobs-opengl,
  // 1280x720 at 30 fps.
  void StartLibobs(const char* locale);

  std::string tempRoot, folder;
  int xvfbPid = -1;
  void* display = nullptr;
  bool started = false;
};

// A source of our type named `name` on the settings `json`.
obs_source_t* NewSource(const std::string& name, const std::string& json);
// The source's "configure" button clicked, as OBS's properties window
// clicks it.
void ClickConfigure(obs_source_t* source);
// OBS's settings of the source as JSON (user values only).
std::string SettingsJson(obs_source_t* source);
// The source's settings hold a value of their own (not a default) for `key`.
bool HasUserValue(obs_source_t* source, const char* key);
// The JSON type and value of one setting as OBS gives it ("string:...",
// "int:...", "double:...", "other" or "missing"), a default too.
std::string Setting(obs_source_t* source, const char* key);
// Waits until the source draws something other than `other`.
Image WaitForPicture(ObsProcess& obs, obs_source_t* source, const Image* other = nullptr);

}  // namespace obs_test

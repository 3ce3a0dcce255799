// A headless libobs process for the module's tests: an X server of its own
// (Xvfb -displayfd, ended by its id when the process ends), libobs started
// on the X11 EGL platform with libobs-opengl (llvmpipe), a copy of the
// module's folder in a temporary directory (rooms written there), our
// module opened with obs_open_module + obs_init_module, OBS's log kept,
// and sources rendered offscreen and read back.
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
  // Starts Xvfb and libobs; copies the module's folder. The module is not
  // opened yet (LoadModule).
  // `locale` is OBS's language.
  explicit ObsProcess(FolderCopy copy = FolderCopy::kComplete, const char* locale = "en-US");
  ~ObsProcess();

  std::string DataFolder() const { return folder + "/data"; }
  std::string ModulePath() const { return folder + "/bin/64bit/miravo-danmu.so"; }
  // One comment per line, "user\tcontent".
  void WriteRoom(const std::string& name, const std::vector<std::string>& lines);
  // obs_open_module + obs_init_module; the init's result.
  bool LoadModule();
  bool LoadModuleFrom(const std::string& binPath, const std::string& dataPath);

  // Log lines so far, and a wait for one holding `text` (false on time-out).
  std::vector<std::string> Log() const;
  bool LogHas(const std::string& text) const;
  bool WaitForLog(const std::string& text, std::chrono::milliseconds limit);

  // The source drawn offscreen at its own size (empty image at 0x0).
  Image Render(obs_source_t* source);
  // Polls `done` every 20 ms until it holds or `limit` passes.
  static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

  // obs_shutdown (which unloads the module); once only.
  void Shutdown();

  // The windowing layer's live windows (-1 when the layer is not loaded).
  static int LiveWindows();

 private:
  std::string tempRoot, folder;
  int xvfbPid = -1;
  void* display = nullptr;
  bool started = false;
};

// A source of our type named `name` on the settings `json`.
obs_source_t* NewSource(const std::string& name, const std::string& json);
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

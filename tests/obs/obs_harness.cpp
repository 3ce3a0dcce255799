#include "obs_harness.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <obs-module.h>
#include <obs-nix-platform.h>

#ifndef MIRAVO_OBS_PLUGIN_FOLDER
#error "MIRAVO_OBS_PLUGIN_FOLDER must name the built plug-in folder"
#endif

namespace fs = std::filesystem;

namespace obs_test {
namespace {

std::mutex logMutex;
std::vector<std::string> logLines;

void LogHandler(int level, const char* format, va_list args, void*) {
  char buffer[8192];
  vsnprintf(buffer, sizeof buffer, format, args);
  std::lock_guard<std::mutex> lock(logMutex);
  logLines.emplace_back(buffer);
  if (getenv("MIRAVO_OBS_TEST_LOG")) fprintf(stderr, "[%d] %s\n", level, buffer);
}

// Starts Xvfb on a display it picks itself; the server ends with this
// process (PDEATHSIG) if the destructor never runs.
int StartXvfb(std::string& displayName) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) break;
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("Xvfb did not start");
  }
  displayName = ":" + number;
  return pid;
}

}  // namespace

size_t Image::InkCount() const {
  size_t n = 0;
  for (size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 0) ++n;
  return n;
}

ObsProcess::ObsProcess(FolderCopy copy, const char* locale) {
  char pattern[] = "/tmp/miravo-obs-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  tempRoot = pattern;
  folder = tempRoot + "/miravo-danmu";
  fs::copy(MIRAVO_OBS_PLUGIN_FOLDER, folder, fs::copy_options::recursive);
  if (copy == FolderCopy::kWithoutEngine) fs::remove(folder + "/data/plugins/MiravoQuendo/Quendo.dll");
  if (copy == FolderCopy::kWithoutPluginModule) fs::remove(folder + "/data/plugins/MiravoQuendo.so");
  // The tests run in a folder of their own: the module must not need the
  // current directory.
  fs::create_directories(tempRoot + "/elsewhere");
  if (chdir((tempRoot + "/elsewhere").c_str()) != 0) throw std::runtime_error("chdir failed");

  std::string displayName;
  xvfbPid = StartXvfb(displayName);
  setenv("DISPLAY", displayName.c_str(), 1);
  base_set_log_handler(LogHandler, nullptr);
  display = XOpenDisplay(displayName.c_str());
  if (!display) throw std::runtime_error("XOpenDisplay failed");
  obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
  obs_set_nix_platform_display(display);
  if (!obs_startup(locale, nullptr, nullptr)) throw std::runtime_error("obs_startup failed");
  started = true;
  obs_video_info ovi{};
  ovi.graphics_module = "libobs-opengl";
  ovi.fps_num = 30;
  ovi.fps_den = 1;
  ovi.base_width = ovi.output_width = 1280;
  ovi.base_height = ovi.output_height = 720;
  ovi.output_format = VIDEO_FORMAT_BGRA;
  ovi.colorspace = VIDEO_CS_709;
  ovi.range = VIDEO_RANGE_FULL;
  ovi.scale_type = OBS_SCALE_BILINEAR;
  ovi.adapter = 0;
  ovi.gpu_conversion = true;
  const int reset = obs_reset_video(&ovi);
  if (reset != OBS_VIDEO_SUCCESS)
    throw std::runtime_error("obs_reset_video failed: " + std::to_string(reset));
}

// Keeps every library loaded now mapped for the rest of the process, so
// that obs_shutdown's unloading of modules and drivers leaves their code
// where a leak report at exit can name it.
void PinLoadedLibraries() {
  // Names first, dlopen after: the loader's lock is held inside
  // dl_iterate_phdr, and a dlopen there can deadlock against another
  // thread's dlopen.
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* into) {
        if (info->dlpi_name && info->dlpi_name[0])
          static_cast<std::vector<std::string>*>(into)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& name : names) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void ObsProcess::Shutdown() {
  PinLoadedLibraries();
  if (started) obs_shutdown();
  started = false;
}

ObsProcess::~ObsProcess() {
  Shutdown();
  if (display) XCloseDisplay(static_cast<Display*>(display));
  if (xvfbPid > 0) {
    kill(xvfbPid, SIGTERM);
    waitpid(xvfbPid, nullptr, 0);
  }
  std::error_code ignored;
  if (chdir("/") == 0) fs::remove_all(tempRoot, ignored);
}

void ObsProcess::WriteRoom(const std::string& name, const std::vector<std::string>& lines) {
  const std::string rooms = DataFolder() + "/plugins/MiravoQuendo/rooms";
  fs::create_directories(rooms);
  std::ofstream out(rooms + "/" + name + ".txt", std::ios::binary);
  for (const std::string& line : lines) out << line << "\n";
}

bool ObsProcess::LoadModule() { return LoadModuleFrom(ModulePath(), DataFolder()); }

bool ObsProcess::LoadModuleFrom(const std::string& binPath, const std::string& dataPath) {
  obs_module_t* module = nullptr;
  if (obs_open_module(&module, binPath.c_str(), dataPath.c_str()) != MODULE_SUCCESS) return false;
  return obs_init_module(module);
}

std::vector<std::string> ObsProcess::Log() const {
  std::lock_guard<std::mutex> lock(logMutex);
  return logLines;
}

bool ObsProcess::LogHas(const std::string& text) const {
  std::lock_guard<std::mutex> lock(logMutex);
  for (const std::string& line : logLines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

bool ObsProcess::WaitForLog(const std::string& text, std::chrono::milliseconds limit) {
  return WaitUntil([&] { return LogHas(text); }, limit);
}

bool ObsProcess::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

Image ObsProcess::Render(obs_source_t* source) {
  Image image;
  const uint32_t width = obs_source_get_width(source), height = obs_source_get_height(source);
  if (width == 0 || height == 0) return image;
  obs_enter_graphics();
  gs_texrender_t* target = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
  gs_stagesurf_t* stage = gs_stagesurface_create(width, height, GS_BGRA);
  if (gs_texrender_begin(target, width, height)) {
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    obs_source_video_render(source);
    gs_blend_state_pop();
    gs_texrender_end(target);
    gs_stage_texture(stage, gs_texrender_get_texture(target));
    uint8_t* data = nullptr;
    uint32_t linesize = 0;
    if (gs_stagesurface_map(stage, &data, &linesize)) {
      image.width = width;
      image.height = height;
      image.bgra.resize(static_cast<size_t>(width) * height * 4);
      for (uint32_t y = 0; y < height; ++y)
        memcpy(image.bgra.data() + static_cast<size_t>(y) * width * 4, data + static_cast<size_t>(y) * linesize,
               static_cast<size_t>(width) * 4);
      gs_stagesurface_unmap(stage);
    }
  }
  gs_stagesurface_destroy(stage);
  gs_texrender_destroy(target);
  obs_leave_graphics();
  return image;
}

int ObsProcess::LiveWindows() {
  void* layer = dlopen("libwin32.so", RTLD_NOW | RTLD_NOLOAD);
  if (!layer) return -1;
  auto count = reinterpret_cast<int (*)()>(dlsym(layer, "Win32Layer_LiveWindowCount"));
  const int n = count ? count() : -1;
  dlclose(layer);
  return n;
}

obs_source_t* NewSource(const std::string& name, const std::string& json) {
  obs_data_t* settings = obs_data_create_from_json(json.c_str());
  obs_source_t* source = obs_source_create("miravo_danmu", name.c_str(), settings, nullptr);
  obs_data_release(settings);
  return source;
}

std::string SettingsJson(obs_source_t* source) {
  obs_data_t* settings = obs_source_get_settings(source);
  std::string json = obs_data_get_json(settings);
  obs_data_release(settings);
  return json;
}

bool HasUserValue(obs_source_t* source, const char* key) {
  obs_data_t* settings = obs_source_get_settings(source);
  const bool has = obs_data_has_user_value(settings, key);
  obs_data_release(settings);
  return has;
}

std::string Setting(obs_source_t* source, const char* key) {
  obs_data_t* settings = obs_source_get_settings(source);
  obs_data_item_t* item = obs_data_item_byname(settings, key);
  std::string out = "missing";
  if (item) {
    switch (obs_data_item_gettype(item)) {
      case OBS_DATA_STRING:
        out = std::string("string:") + obs_data_item_get_string(item);
        break;
      case OBS_DATA_NUMBER:
        out = obs_data_item_numtype(item) == OBS_DATA_NUM_INT
                  ? "int:" + std::to_string(obs_data_item_get_int(item))
                  : "double:" + std::to_string(obs_data_item_get_double(item));
        break;
      default:
        out = "other";
    }
  }
  obs_data_item_release(&item);
  obs_data_release(settings);
  return out;
}

Image WaitForPicture(ObsProcess& obs, obs_source_t* source, const Image* other) {
  Image image;
  ObsProcess::WaitUntil(
      [&] {
        image = obs.Render(source);
        return image.InkCount() > 0 && (!other || !(image == *other));
      },
      kLimit);
  return image;
}

}  // namespace obs_test

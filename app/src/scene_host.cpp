#include "scene_host.h"

#include <gdiplus.h>
#include <obs_host.h>
#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "canvas_png.h"
#include "host_log.h"
#include "plugin_modules.h"
#include "scene_file.h"

namespace scene_host {

namespace {

std::atomic<bool> earlyEnd{false};

// A folder and its parents, as mkdir -p.
bool MakeFolders(const std::string& path, std::string* error) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = "cannot create the folder \"" + partial + "\": " + std::strerror(errno);
      return false;
    }
  }
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = "\"" + path + "\" is not a folder";
    return false;
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

struct LiveSource {
  SceneSource scene;
  ImageSource* object = nullptr;
};

std::string FramePath(const std::string& outDir, long second) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%04ld.png", second);
  return outDir + "/" + name;
}

// Fails the run with one line on stderr (and in the log).
int Fail(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  HostLog(line);
  obs_host::FlushLog();
  return 1;
}

}  // namespace

void RequestEarlyEnd() { earlyEnd = true; }

int RunSceneHost(const HostOptions& options) {
  // The log goes to host.log only; the console gets the few lines below.
  obs_host::SetLogToStderr(false);
  std::string error;
  if (!MakeFolders(options.outDir, &error)) return Fail("scene-host: " + error);
  const std::string logPath = options.outDir + "/host.log";
  // Each run's log starts empty.
  if (FILE* fresh = std::fopen(logPath.c_str(), "w")) std::fclose(fresh);
  if (!obs_host::SetLogFile(logPath))
    return Fail("scene-host: cannot write the log \"" + logPath + "\"");
  obs_host::SetRecording(false);

  if (!options.form.empty()) {
    if (::access(options.form.c_str(), R_OK) != 0)
      return Fail("scene-host: cannot read the form file \"" + options.form + "\"");
    ::setenv("QUENDO_FORM", options.form.c_str(), 1);
  }

  XConfig config;
  if (!config.Open(options.scene.c_str())) {
    const char* why = config.LastError();
    return Fail("scene-host: cannot read the scene: " +
                std::string(why && *why ? why : options.scene));
  }
  if (::access(FolderOf(options.scene).c_str(), W_OK) != 0 ||
      (::access(options.scene.c_str(), W_OK) != 0 && errno != ENOENT))
    return Fail("scene-host: cannot write the scene \"" + options.scene + "\"");

  SceneLayout layout = ReadSceneLayout(config.GetRootElement());
  if (!options.configure.empty()) {
    bool found = false;
    for (const SceneSource& source : layout.sources) found = found || source.name == options.configure;
    if (!found)
      return Fail("scene-host: the scene has no source \"" + options.configure + "\" to configure");
  }
  obs_host::SetCanvasSize(layout.width, layout.height);
  HostLog("scene-host: scene \"" + options.scene + "\", canvas " + std::to_string(layout.width) +
          "x" + std::to_string(layout.height) + ", " + std::to_string(layout.sources.size()) +
          " sources");

  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartupInput gdiplusInput;
  if (Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok)
    HostLog("scene-host: GdiplusStartup failed; text will not be drawn");

  std::vector<PluginModule> modules = LoadPluginModules("plugins");

  std::vector<LiveSource> live;
  for (SceneSource& source : layout.sources) {
    const obs_host::SourceClass* sourceClass = obs_host::FindClass(source.className);
    if (!sourceClass || !sourceClass->create) {
      HostLog("scene-host: source \"" + source.name + "\": no source class \"" +
              obs_host::ToUtf8(source.className) + "\" is registered; skipped");
      continue;
    }
    XElement* data = source.element->GetElement(u"data");
    if (!data) data = source.element->CreateElement(u"data");
    ImageSource* object = sourceClass->create(data);
    if (!object) {
      HostLog("scene-host: source \"" + source.name + "\" could not be created; skipped");
      continue;
    }
    live.push_back(LiveSource{source, object});
  }

  if (!options.configure.empty()) {
    for (LiveSource& source : live) {
      if (source.scene.name != options.configure) continue;
      const obs_host::SourceClass* sourceClass = obs_host::FindClass(source.scene.className);
      bool applied = sourceClass && sourceClass->configure &&
                     sourceClass->configure(source.scene.element, false);
      const std::string line = "scene-host: configure \"" + options.configure + "\": settings " +
                               (applied ? "applied" : "not applied");
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
      HostLog(line);
      if (applied) {
        source.object->ReloadSettings();
        ReadSourceSize(source.scene);
      }
    }
  }

  for (LiveSource& source : live) source.object->SceneBegin();
  for (LiveSource& source : live) source.object->ReloadSettings();

  std::string pngProblem;
  const auto start = std::chrono::steady_clock::now();
  const auto frameTime = std::chrono::duration<double>(1.0 / options.fps);
  long lastSecond = -1;
  int framesRun = 0;
  for (int frame = 0; frame < options.frames && !earlyEnd; ++frame) {
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime * frame));
    PumpMessages();
    obs_host::ClearCanvas(0xFF000000u);
    for (LiveSource& source : live) {
      source.object->PrepareFrame();
      Vect2 size = source.scene.hasSize ? Vect2(source.scene.cx, source.scene.cy)
                                        : source.object->GetSize();
      source.object->Render(Vect2(source.scene.x, source.scene.y), size);
    }
    ++framesRun;
    const long second = static_cast<long>(std::floor(frame / options.fps));
    if (second != lastSecond && pngProblem.empty()) {
      lastSecond = second;
      pngProblem = WriteCanvasPng(obs_host::CanvasPixels(), obs_host::CanvasWidth(),
                                  obs_host::CanvasHeight(), FramePath(options.outDir, second));
    }
  }
  if (framesRun > 0 && pngProblem.empty())
    pngProblem = WriteCanvasPng(obs_host::CanvasPixels(), obs_host::CanvasWidth(),
                                obs_host::CanvasHeight(), options.outDir + "/last.png");

  for (LiveSource& source : live) source.object->SceneEnd();
  PumpMessages();
  for (LiveSource& source : live) delete source.object;
  live.clear();
  UnloadPluginModules(modules);
  if (gdiplusToken) Gdiplus::GdiplusShutdown(gdiplusToken);

  if (!config.Save()) {
    const char* why = config.LastError();
    return Fail("scene-host: cannot write the scene \"" + options.scene + "\"" +
                (why && *why ? std::string(": ") + why : std::string()));
  }
  if (!pngProblem.empty()) return Fail("scene-host: " + pngProblem);
  HostLog("scene-host: " + std::to_string(framesRun) + " frames run; scene saved");
  obs_host::FlushLog();
  std::printf("scene-host: %d frames; PNGs and host.log in %s\n", framesRun,
              options.outDir.c_str());
  return 0;
}

}  // namespace scene_host

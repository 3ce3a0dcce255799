#include "scene_host.h"

#include <windows.h>

#include <gdiplus.h>
#include <host_compositor.h>
#include <obs_host.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "canvas_png.h"
#include "frame_times.h"
#include "host_log.h"
#include "host_platform.h"
#include "plugin_modules.h"
#include "scene_file.h"

namespace scene_host {

namespace {

std::atomic<bool> earlyEnd{false};

std::string FolderOf(const std::string& path) {
  size_t separator = path.size();
  while (separator > 0 && !IsPathSeparator(path[separator - 1])) --separator;
  if (separator == 0) return ".";
  if (separator == 1) return path.substr(0, 1);
  // "C:\" keeps its separator.
  if (separator == 3 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, separator - 1);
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

// The output folder and its host.log, which each run starts empty. Empty
// when done, else the line the run fails with.
std::string OpenOutput(const HostOptions& options) {
  std::string error;
  if (!MakeFolders(options.outDir, &error)) return "scene-host: " + error;
  const std::string logPath = options.outDir + "/host.log";
  if (FILE* fresh = std::fopen(logPath.c_str(), "w")) std::fclose(fresh);
  if (!obs_host::SetLogFile(logPath))
    return "scene-host: cannot write the log \"" + logPath + "\"";
  return std::string();
}

// The settings form the engine is to show instead of its own, the scene
// (which must be writable too, as the run saves it) and its layout, and the
// source to configure. Empty when done, else the line the run fails with.
std::string OpenScene(const HostOptions& options, XConfig& config, SceneLayout& layout) {
  if (!options.form.empty()) {
    if (!IsReadableFile(options.form))
      return "scene-host: cannot read the form file \"" + options.form + "\"";
    SetEnvironment("QUENDO_FORM", options.form);
  }
  if (!config.Open(options.scene.c_str())) {
    const char* why = config.LastError();
    return "scene-host: cannot read the scene: " + std::string(why && *why ? why : options.scene);
  }
  if (!IsWritableFile(options.scene, FolderOf(options.scene)))
    return "scene-host: cannot write the scene \"" + options.scene + "\"";

  layout = ReadSceneLayout(config.GetRootElement());
  if (!options.configure.empty()) {
    bool found = false;
    for (const SceneSource& source : layout.sources)
      found = found || source.name == options.configure;
    if (!found)
      return "scene-host: the scene has no source \"" + options.configure + "\" to configure";
  }
  return std::string();
}

// The scene's sources whose class is registered, each on its "data"
// element; a source that cannot be made is logged and left out.
std::vector<LiveSource> CreateSources(const std::vector<SceneSource>& sources) {
  std::vector<LiveSource> live;
  for (const SceneSource& source : sources) {
    const obs_host::SourceClass* sourceClass = obs_host::FindClass(source.className);
    if (!sourceClass || !sourceClass->create) {
      HostLog("scene-host: source \"" + source.name + "\": no source class \"" +
              obs_host::ToUtf8(source.className) + "\" is registered; skipped");
      continue;
    }
    XElement* data = source.element->GetElement(TEXT("data"));
    if (!data) data = source.element->CreateElement(TEXT("data"));
    ImageSource* object = sourceClass->create(data);
    if (!object) {
      HostLog("scene-host: source \"" + source.name + "\" could not be created; skipped");
      continue;
    }
    live.push_back(LiveSource{source, object});
  }
  return live;
}

// The configure call on the source named `name`, as the classic host makes
// it from its properties dialog; applied settings are reloaded and the
// source's new size taken over.
void ConfigureSource(const std::string& name, std::vector<LiveSource>& live) {
  for (LiveSource& source : live) {
    if (source.scene.name != name) continue;
    const obs_host::SourceClass* sourceClass = obs_host::FindClass(source.scene.className);
    bool applied = sourceClass && sourceClass->configure &&
                   sourceClass->configure(source.scene.element, false);
    const std::string line =
        "scene-host: configure \"" + name + "\": settings " + (applied ? "applied" : "not applied");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    HostLog(line);
    if (applied) {
      source.object->ReloadSettings();
      ReadSourceSize(source.scene);
    }
  }
}

// One frame: messages pumped, the canvas cleared to opaque black, every
// source prepared and drawn at its scene size (or its own).
void DrawFrame(std::vector<LiveSource>& live) {
  PumpMessages();
  obs_host::ClearCanvas(0xFF000000u);
  for (LiveSource& source : live) {
    source.object->PrepareFrame();
    Vect2 size = source.scene.hasSize ? Vect2(source.scene.cx, source.scene.cy)
                                      : source.object->GetSize();
    source.object->Render(Vect2(source.scene.x, source.scene.y), size);
  }
}

std::string WriteCanvas(const std::string& path) {
  return WriteCanvasPng(obs_host::CanvasPixels(), obs_host::CanvasWidth(),
                        obs_host::CanvasHeight(), path);
}

struct FrameRun {
  int framesRun = 0;
  // -1 until the --until line is logged, then the frames still to run.
  int framesLeft = -1;
  // The first PNG that could not be written, else empty.
  std::string pngProblem;
};

// The frames at the asked rate, until --frames are done, the run is asked to
// end, or kFramesAfterUntil frames after the --until line; a PNG every
// --png-every seconds and last.png; the frame times in the log.
FrameRun RunFrames(const HostOptions& options, std::vector<LiveSource>& live) {
  FrameRun run;
  const auto start = std::chrono::steady_clock::now();
  const auto frameTime = std::chrono::duration<double>(1.0 / options.fps);
  long lastSecond = -1;
  std::vector<double> frameSeconds;
  for (int frame = 0; frame < options.frames && !earlyEnd && run.framesLeft != 0; ++frame) {
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime * frame));
    const auto frameStart = std::chrono::steady_clock::now();
    DrawFrame(live);
    frameSeconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - frameStart).count());
    ++run.framesRun;
    if (run.framesLeft > 0) {
      --run.framesLeft;
    } else if (run.framesLeft < 0 && !options.until.empty() && obs_host::LogWatchSeen()) {
      run.framesLeft = kFramesAfterUntil;
    }
    const long second = static_cast<long>(std::floor(frame / options.fps));
    if (options.pngEvery > 0 && second % options.pngEvery == 0 && second != lastSecond &&
        run.pngProblem.empty()) {
      lastSecond = second;
      run.pngProblem = WriteCanvas(FramePath(options.outDir, second));
    }
  }
  const double runSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (run.framesRun > 0 && run.pngProblem.empty())
    run.pngProblem = WriteCanvas(options.outDir + "/last.png");
  char took[64];
  std::snprintf(took, sizeof took, "; the frames took %.2f s", runSeconds);
  HostLog("scene-host: " + DescribeFrameTimes(SummarizeFrameTimes(std::move(frameSeconds))) +
          took);
  return run;
}

// Saves the scene and gives the run's exit code.
int FinishRun(const HostOptions& options, XConfig& config, const FrameRun& run) {
  if (!config.Save()) {
    const char* why = config.LastError();
    return Fail("scene-host: cannot write the scene \"" + options.scene + "\"" +
                (why && *why ? std::string(": ") + why : std::string()));
  }
  if (!run.pngProblem.empty()) return Fail("scene-host: " + run.pngProblem);
  if (!options.until.empty() && run.framesLeft < 0)
    return Fail("scene-host: no log line held \"" + options.until + "\" within " +
                std::to_string(run.framesRun) + " frames");
  HostLog("scene-host: " + std::to_string(run.framesRun) + " frames run; scene saved");
  obs_host::FlushLog();
  std::printf("scene-host: %d frames; PNGs and host.log in %s\n", run.framesRun,
              options.outDir.c_str());
  return 0;
}

}  // namespace

void RequestEarlyEnd() { earlyEnd = true; }

int RunSceneHost(const HostOptions& options) {
  // The log goes to host.log only; the console gets the few lines below.
  obs_host::SetLogToStderr(false);
  std::string problem = OpenOutput(options);
  if (!problem.empty()) return Fail(problem);
  obs_host::SetRecording(false);

  XConfig config;
  SceneLayout layout;
  problem = OpenScene(options, config, layout);
  if (!problem.empty()) return Fail(problem);
  obs_host::SetCanvasSize(layout.width, layout.height);
  HostLog("scene-host: scene \"" + options.scene + "\", canvas " + std::to_string(layout.width) +
          "x" + std::to_string(layout.height) + ", " + std::to_string(layout.sources.size()) +
          " sources");

  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartupInput gdiplusInput;
  if (Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok)
    HostLog("scene-host: GdiplusStartup failed; text will not be drawn");

  obs_host::SetLogWatch(options.until);
  std::vector<PluginModule> modules = LoadPluginModules("plugins");
  std::vector<LiveSource> live = CreateSources(layout.sources);
  if (!options.configure.empty()) ConfigureSource(options.configure, live);

  for (LiveSource& source : live) source.object->SceneBegin();
  for (LiveSource& source : live) source.object->ReloadSettings();
  const FrameRun run = RunFrames(options, live);
  for (LiveSource& source : live) source.object->SceneEnd();
  PumpMessages();

  for (LiveSource& source : live) delete source.object;
  live.clear();
  UnloadPluginModules(modules);
  if (gdiplusToken) Gdiplus::GdiplusShutdown(gdiplusToken);
  return FinishRun(options, config, run);
}

}  // namespace scene_host

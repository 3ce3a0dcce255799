// scene-host: runs a scene of plug-in sources headless and writes its frames
// as PNG files. See scene_host.h.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host_options.h"
#include "scene_host.h"

namespace {

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  if (!::getcwd(buffer, sizeof buffer)) return std::string();
  return buffer;
}

// The folder of this executable: the host's folder.
std::string HostFolder() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void OnSignal(int) { scene_host::RequestEarlyEnd(); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  scene_host::HostOptions options;
  std::string error;
  if (!scene_host::ParseHostOptions(args, &options, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(scene_host::HostUsage(), stdout);
    return 0;
  }
  const std::string startFolder = CurrentFolder();
  const std::string hostFolder = HostFolder();
  if (startFolder.empty() || hostFolder.empty()) {
    std::fprintf(stderr, "scene-host: cannot find the current or the host's folder\n");
    return 1;
  }
  // Paths given are meant from where the host was started; the bundled
  // scene from the host's own folder.
  options.scene = options.scene.empty()
                      ? scene_host::AbsolutePath("scenes/demo.json", hostFolder)
                      : scene_host::AbsolutePath(options.scene, startFolder);
  options.outDir = scene_host::AbsolutePath(options.outDir, startFolder);
  if (!options.form.empty()) options.form = scene_host::AbsolutePath(options.form, startFolder);
  while (options.outDir.size() > 1 && options.outDir.back() == '/') options.outDir.pop_back();
  // The classic host runs in its own folder: the plug-in finds its engine
  // and the engine its rooms relative to it.
  if (::chdir(hostFolder.c_str()) != 0) {
    std::fprintf(stderr, "scene-host: cannot change into \"%s\"\n", hostFolder.c_str());
    return 1;
  }
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  return scene_host::RunSceneHost(options);
}

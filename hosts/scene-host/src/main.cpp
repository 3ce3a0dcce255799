// scene-host: runs a scene of plug-in sources headless and writes its frames
// as PNG files. See scene_host.h.
#include <cstdio>
#include <string>
#include <vector>

#include "host_options.h"
#include "host_platform.h"
#include "scene_host.h"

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
  const std::string startFolder = scene_host::CurrentFolder();
  const std::string hostFolder = scene_host::ExecutableFolder();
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
  while (options.outDir.size() > 1 && scene_host::IsPathSeparator(options.outDir.back()))
    options.outDir.pop_back();
  // The classic host runs in its own folder: the plug-in finds its engine
  // and the engine its rooms relative to it.
  if (!scene_host::ChangeFolder(hostFolder)) {
    std::fprintf(stderr, "scene-host: cannot change into \"%s\"\n", hostFolder.c_str());
    return 1;
  }
  scene_host::CallOnEndRequest(scene_host::RequestEarlyEnd);
  return scene_host::RunSceneHost(options);
}

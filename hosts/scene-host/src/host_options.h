// The command line of the scene host.
#pragma once

#include <string>
#include <vector>

namespace scene_host {

// Frames run after the --until line has been logged.
constexpr int kFramesAfterUntil = 10;

struct HostOptions {
  std::string scene;          // empty: the bundled scenes/demo.json
  int frames = 300;
  double fps = 30.0;
  std::string outDir = "out";
  std::string configure;      // a source's name, or empty
  std::string form;           // a form file for the engine, or empty
  std::string until;          // run until a log line holds this, or empty
  int pngEvery = 1;           // seconds between frame-NNNN.png; 0: only last.png
  bool help = false;
};

// Parses argv[1..]. On a bad command line returns false with one line in
// `error`.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions* options,
                      std::string* error);

const char* HostUsage();

// `path` made absolute against `base` (an absolute folder); an absolute
// path stays as it is.
std::string AbsolutePath(const std::string& path, const std::string& base);

}  // namespace scene_host

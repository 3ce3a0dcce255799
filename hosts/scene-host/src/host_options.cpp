#include "host_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host_platform.h"

namespace scene_host {

namespace {

constexpr int kMaxFrames = 10 * 1000 * 1000;
constexpr double kMaxFps = 1000.0;

bool ReadInt(const std::string& text, int* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < 0 || parsed > kMaxFrames) return false;
  *value = static_cast<int>(parsed);
  return true;
}

bool ReadFps(const std::string& text, double* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed <= 0.0 || parsed > kMaxFps)
    return false;
  *value = parsed;
  return true;
}

}  // namespace

const char* HostUsage() {
  return "usage: scene-host [--scene FILE] [--frames N] [--fps F] [--out DIR]\n"
         "                  [--png-every N] [--configure NAME [--form FILE]] [--until TEXT]\n"
         "  --scene FILE      scene to run and save back (default: scenes/demo.json\n"
         "                    beside scene-host)\n"
         "  --frames N        frames to run (default 300)\n"
         "  --fps F           frames a second, paced in real time (default 30)\n"
         "  --out DIR         where last.png, frame-NNNN.png and host.log go (default out/)\n"
         "  --png-every N     write frame-NNNN.png (NNNN the second) every N seconds\n"
         "                    (default 1); 0: only last.png\n"
         "  --configure NAME  run the settings form of source NAME before the scene begins\n"
         "  --form FILE       answers for the settings form (JSON), instead of asking\n"
         "  --until TEXT      end 10 frames after a log line holding TEXT; --frames stays\n"
         "                    the limit, and reaching it without that line is a failure\n";
}

bool ParseHostOptions(const std::vector<std::string>& args, HostOptions* options,
                      std::string* error) {
  HostOptions result;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      continue;
    }
    const bool takesValue = arg == "--scene" || arg == "--frames" || arg == "--fps" ||
                            arg == "--out" || arg == "--configure" || arg == "--form" ||
                            arg == "--until" || arg == "--png-every";
    if (!takesValue) {
      *error = "scene-host: unknown argument \"" + arg + "\" (see --help)";
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = "scene-host: " + arg + " needs a value";
      return false;
    }
    const std::string& value = args[++i];
    if (arg == "--frames") {
      if (!ReadInt(value, &result.frames)) {
        *error = "scene-host: --frames takes a whole number from 0 to " +
                 std::to_string(kMaxFrames) + ", not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--png-every") {
      if (!ReadInt(value, &result.pngEvery)) {
        *error = "scene-host: --png-every takes a whole number of seconds from 0 to " +
                 std::to_string(kMaxFrames) + ", not \"" + value + "\"";
        return false;
      }
    } else if (arg == "--fps") {
      if (!ReadFps(value, &result.fps)) {
        *error = "scene-host: --fps takes a number above 0 and at most 1000, not \"" + value +
                 "\"";
        return false;
      }
    } else if (value.empty()) {
      *error = "scene-host: " + arg + " needs a non-empty value";
      return false;
    } else if (arg == "--scene") {
      result.scene = value;
    } else if (arg == "--out") {
      result.outDir = value;
    } else if (arg == "--configure") {
      result.configure = value;
    } else if (arg == "--until") {
      result.until = value;
    } else {
      result.form = value;
    }
  }
  if (!result.form.empty() && result.configure.empty()) {
    *error = "scene-host: --form goes with --configure NAME";
    return false;
  }
  *options = std::move(result);
  return true;
}

std::string AbsolutePath(const std::string& path, const std::string& base) {
  if (IsAbsolutePath(path)) return path;
  if (base.empty() || IsPathSeparator(base.back())) return base + path;
  return base + "/" + path;
}

}  // namespace scene_host

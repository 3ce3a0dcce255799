// frame_compare: compares the last frames and saved scenes of one scene run
// through two builds (the Linux scene host and scene-host.exe under Wine).
//
//   frame_compare LINUX_DIR WINE_DIR COMPARE_PNG
//       each DIR holds last.png and scene.json; writes COMPARE_PNG (the
//       Linux frame above the Wine frame) and checks, per source:
//       - both frames have ink (a pixel more than kInkThreshold away from
//         the canvas black in some channel) in the source's region;
//       - the ink boxes agree within kMaxEdgeDifference px per edge;
//       - the ink pixel counts agree within kMaxCountRatio;
//       - the most frequent ink colour, in 8-level bins per channel, is the
//         same;
//       and that both saved scenes hold the same values for the settings
//       the scripted engine writes (codes 101-103 and 203).
//   frame_compare --known FILE LINUX_DIR WINE_DIR COMPARE_PNG
//       the same, with the differences FILE lists (lines "<source> <check>",
//       check one of box, count, fill; see docs/windows-build.md for each reason)
//       reported instead of failing; a listed difference that no longer
//       shows fails, so the list cannot outlive its reason.
//   frame_compare --self-test LINUX_DIR
//       the Linux frame against itself shifted right by kSelfTestShift px
//       must fail the frame checks.
//
// Exit status 0 when everything agrees, 1 when a check fails, 2 when an
// input cannot be read.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

constexpr int kInkThreshold = 24;
constexpr int kMaxEdgeDifference = 8;
constexpr double kMaxCountRatio = 0.20;
constexpr int kSelfTestShift = 12;
// Around the base size a source reports: its texture can be taller (an
// outline) or wider (a comment longer than the hint).
constexpr int kRegionMargin = 24;
const char* const kScriptedSettings[] = {"scriptInt", "scriptText", "scriptColor",
                                         "RandomForeColor"};

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct Region {
  std::string name;
  int x = 0, y = 0, width = 0, height = 0;
};

struct InkStats {
  long count = 0;
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive box
  uint32_t dominantBin = 0;                         // (r>>5)<<6 | (g>>5)<<3 | b>>5
};

bool failed = false;
// "<source> <check>" of the known differences, and those that showed.
std::map<std::string, bool> known;

void Fail(const std::string& line) {
  std::printf("FAILED: %s\n", line.c_str());
  failed = true;
}

// A failed check, unless the known differences list it.
void Differs(const std::string& source, const char* check, const std::string& what) {
  auto listed = known.find(source + " " + check);
  if (listed == known.end()) {
    Fail(source + ": " + what);
    return;
  }
  listed->second = true;
  std::printf("known difference: %s: %s\n", source.c_str(), what.c_str());
}

bool LoadKnown(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "frame_compare: cannot read %s\n", path.c_str());
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.compare(0, 5, "linux") == 0 ||
        line.compare(0, 4, "wine") == 0)
      continue;
    const size_t space = line.find(' ');
    const std::string check = space == std::string::npos ? "" : line.substr(space + 1);
    if (check != "box" && check != "count" && check != "fill") {
      std::fprintf(stderr, "frame_compare: %s: not \"<source> box|count|fill\": %s\n",
                   path.c_str(), line.c_str());
      return false;
    }
    known[line] = false;
  }
  return true;
}

bool LoadFrame(const std::string& path, Frame* frame) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "frame_compare: cannot read %s\n", path.c_str());
    cairo_surface_destroy(surface);
    return false;
  }
  cairo_surface_flush(surface);
  frame->width = cairo_image_surface_get_width(surface);
  frame->height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  frame->pixels.resize(static_cast<size_t>(frame->width) * frame->height);
  for (int y = 0; y < frame->height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    std::copy(row, row + frame->width, frame->pixels.begin() + static_cast<size_t>(y) * frame->width);
  }
  cairo_surface_destroy(surface);
  return true;
}

bool LoadScene(const std::string& path, nlohmann::json* scene) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "frame_compare: cannot read %s\n", path.c_str());
    return false;
  }
  *scene = nlohmann::json::parse(in, nullptr, false);
  if (scene->is_discarded() || !scene->contains("sources")) {
    std::fprintf(stderr, "frame_compare: %s is not a scene\n", path.c_str());
    return false;
  }
  return true;
}

double Number(const nlohmann::json& element, const char* key, double fallback) {
  if (!element.is_object() || !element.contains(key) || !element[key].is_string()) return fallback;
  try {
    return std::stod(element[key].get<std::string>());
  } catch (...) {
    return fallback;
  }
}

// Where each source is drawn: its position, and the larger of the sizes the
// two runs measured, with a margin.
std::vector<Region> SourceRegions(const nlohmann::json& a, const nlohmann::json& b) {
  std::vector<Region> regions;
  for (auto& [name, source] : a["sources"].items()) {
    const nlohmann::json& other = b["sources"].contains(name) ? b["sources"][name] : source;
    auto size = [](const nlohmann::json& s, const char* drawn, const char* base) {
      return Number(s, drawn, Number(s.value("data", nlohmann::json::object()), base, 32.0));
    };
    Region region;
    region.name = name;
    region.x = static_cast<int>(Number(source, "x", 0.0)) - kRegionMargin;
    region.y = static_cast<int>(Number(source, "y", 0.0)) - kRegionMargin;
    region.width = static_cast<int>(std::max(size(source, "cx", "baseSizeCX"),
                                             size(other, "cx", "baseSizeCX"))) + 2 * kRegionMargin;
    region.height = static_cast<int>(std::max(size(source, "cy", "baseSizeCY"),
                                              size(other, "cy", "baseSizeCY"))) + 2 * kRegionMargin;
    regions.push_back(region);
  }
  return regions;
}

bool IsInk(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return std::max({r, g, b}) > kInkThreshold;
}

InkStats MeasureInk(const Frame& frame, const Region& region) {
  InkStats stats;
  stats.left = frame.width;
  stats.top = frame.height;
  std::map<uint32_t, long> bins;
  const int x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
  const int x1 = std::min(region.x + region.width, frame.width);
  const int y1 = std::min(region.y + region.height, frame.height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint32_t pixel = frame.At(x, y);
      if (!IsInk(pixel)) continue;
      ++stats.count;
      stats.left = std::min(stats.left, x);
      stats.right = std::max(stats.right, x);
      stats.top = std::min(stats.top, y);
      stats.bottom = std::max(stats.bottom, y);
      ++bins[(((pixel >> 21) & 7) << 6) | (((pixel >> 13) & 7) << 3) | ((pixel >> 5) & 7)];
    }
  }
  long best = -1;
  for (const auto& [bin, count] : bins) {
    if (count > best) {
      best = count;
      stats.dominantBin = bin;
    }
  }
  return stats;
}

std::string BinText(uint32_t bin) {
  char text[32];
  std::snprintf(text, sizeof text, "(%u,%u,%u)/8", (bin >> 6) & 7, (bin >> 3) & 7, bin & 7);
  return text;
}

// Compares one source's ink in two frames; returns whether it agrees.
bool CompareSource(const Region& region, const Frame& a, const Frame& b, bool report) {
  const InkStats sa = MeasureInk(a, region), sb = MeasureInk(b, region);
  if (report)
    std::printf("%-10s ink %6ld / %6ld  box (%d,%d)-(%d,%d) / (%d,%d)-(%d,%d)  fill %s / %s\n",
                region.name.c_str(), sa.count, sb.count, sa.left, sa.top, sa.right, sa.bottom,
                sb.left, sb.top, sb.right, sb.bottom, BinText(sa.dominantBin).c_str(),
                BinText(sb.dominantBin).c_str());
  bool agrees = true;
  auto problem = [&](const char* check, const std::string& what) {
    agrees = false;
    if (report) Differs(region.name, check, what);
  };
  if (sa.count == 0 || sb.count == 0) {
    agrees = false;
    if (report)
      Fail(region.name + ": no ink in the " + (sa.count == 0 ? "first" : "second") + " frame");
    return false;
  }
  const int edges[4][2] = {{sa.left, sb.left}, {sa.top, sb.top}, {sa.right, sb.right},
                           {sa.bottom, sb.bottom}};
  const char* names[4] = {"left", "top", "right", "bottom"};
  for (int i = 0; i < 4; ++i)
    if (std::abs(edges[i][0] - edges[i][1]) > kMaxEdgeDifference)
      problem("box", std::string("ink box ") + names[i] + " edges " + std::to_string(edges[i][0]) +
              " and " + std::to_string(edges[i][1]) + " differ by more than " +
              std::to_string(kMaxEdgeDifference) + " px");
  const long larger = std::max(sa.count, sb.count);
  if (std::labs(sa.count - sb.count) > kMaxCountRatio * larger)
    problem("count", "ink counts " + std::to_string(sa.count) + " and " + std::to_string(sb.count) +
            " differ by more than 20%");
  if (sa.dominantBin != sb.dominantBin)
    problem("fill", "dominant fill colours " + BinText(sa.dominantBin) + " and " +
            BinText(sb.dominantBin) + " differ");
  return agrees;
}

bool CompareFrames(const std::vector<Region>& regions, const Frame& a, const Frame& b,
                   bool report) {
  if (a.width != b.width || a.height != b.height) {
    if (report) Fail("the frames differ in size");
    return false;
  }
  bool agrees = true;
  for (const Region& region : regions) agrees = CompareSource(region, a, b, report) && agrees;
  return agrees;
}

void CompareSettings(const nlohmann::json& a, const nlohmann::json& b) {
  for (auto& [name, source] : a["sources"].items()) {
    if (!b["sources"].contains(name)) {
      Fail("the second scene has no source " + name);
      continue;
    }
    const nlohmann::json da = source.value("data", nlohmann::json::object());
    const nlohmann::json db = b["sources"][name].value("data", nlohmann::json::object());
    for (const char* key : kScriptedSettings) {
      if (!da.contains(key) || !db.contains(key)) {
        Fail(name + ": setting " + key + " missing from " + (da.contains(key) ? "second" : "first") +
             " scene");
      } else if (da[key] != db[key]) {
        Fail(name + ": setting " + key + " is " + da[key].dump() + " and " + db[key].dump());
      }
    }
  }
}

Frame Shifted(const Frame& frame, int dx) {
  Frame shifted = frame;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      shifted.pixels[static_cast<size_t>(y) * frame.width + x] =
          x - dx >= 0 ? frame.At(x - dx, y) : 0xFF000000u;
  return shifted;
}

bool WriteStacked(const Frame& top, const Frame& bottom, const std::string& path) {
  const int width = std::max(top.width, bottom.width);
  const int gap = 4;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, top.height + gap + bottom.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  int offset = 0;
  for (const Frame* frame : {&top, &bottom}) {
    cairo_surface_t* image = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(frame->pixels.data())),
        CAIRO_FORMAT_ARGB32, frame->width, frame->height, frame->width * 4);
    cairo_set_source_surface(cr, image, 0, offset);
    cairo_paint(cr);
    cairo_surface_destroy(image);
    offset += frame->height + gap;
  }
  cairo_destroy(cr);
  const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--self-test") {
    const std::string dir = argv[2];
    Frame frame;
    nlohmann::json scene;
    if (!LoadFrame(dir + "/last.png", &frame) || !LoadScene(dir + "/scene.json", &scene)) return 2;
    const std::vector<Region> regions = SourceRegions(scene, scene);
    if (!CompareFrames(regions, frame, frame, false)) {
      std::printf("FAILED: the frame does not agree with itself\n");
      return 1;
    }
    if (CompareFrames(regions, frame, Shifted(frame, kSelfTestShift), false)) {
      std::printf("FAILED: the frame shifted by %d px passes the comparison\n", kSelfTestShift);
      return 1;
    }
    std::printf("self-test: the frame agrees with itself, and not when shifted by %d px\n",
                kSelfTestShift);
    return 0;
  }
  if (argc == 6 && std::string(argv[1]) == "--known") {
    if (!LoadKnown(argv[2])) return 2;
    argv += 2;
    argc -= 2;
  }
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: frame_compare [--known FILE] LINUX_DIR WINE_DIR COMPARE_PNG\n"
                 "       frame_compare --self-test LINUX_DIR\n");
    return 2;
  }
  const std::string first = argv[1], second = argv[2];
  Frame a, b;
  nlohmann::json sceneA, sceneB;
  if (!LoadFrame(first + "/last.png", &a) || !LoadFrame(second + "/last.png", &b) ||
      !LoadScene(first + "/scene.json", &sceneA) || !LoadScene(second + "/scene.json", &sceneB))
    return 2;
  if (!WriteStacked(a, b, argv[3])) {
    std::fprintf(stderr, "frame_compare: cannot write %s\n", argv[3]);
    return 2;
  }
  CompareFrames(SourceRegions(sceneA, sceneB), a, b, true);
  CompareSettings(sceneA, sceneB);
  for (const auto& [difference, shown] : known)
    if (!shown) Fail("the listed difference \"" + difference + "\" no longer shows");
  return failed ? 1 : 0;
}

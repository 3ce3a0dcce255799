// What a frame of the plug-in costs: one live source's frame with and
// without outline, what a hand-written Pango/Cairo renderer of the same
// picture costs, the copy that is the floor of any redraw, eight sources in
// one frame, one inbound comment, the first frame of a new source and a
// frame of a 1 MiB comment. Every figure is in microseconds; memory is
// reported as counters, among them the heap's growth over 100,000 frames.
//
// stdout carries the benchmark's own output only; the host's log and the
// layers' lines go to stderr.
#include <benchmark/benchmark.h>
#include <gdiplus.h>
#include <gdiplus_layer.h>
#include <wingdi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_host.h"
#include "process_memory.h"
#include "reference_render.h"

namespace bench {
namespace {

BenchHost* host = nullptr;

// Frames run before the memory is sampled, and frames over which it must
// stay flat.
constexpr int kSettleFrames = 1000;
constexpr int kSoakFrames = 100000;

int SoakFrames() {
  // A quicker run while working on the layers; the reported figure is
  // always labelled with the frames it covers.
  const char* frames = std::getenv("FRAME_BENCH_SOAK_FRAMES");
  if (frames && *frames) return std::max(0, std::atoi(frames));
  return kSoakFrames;
}

std::u16string BenchText() { return kBenchText; }

LiveSource& PlainSource() {
  static LiveSource& source = host->Keep(host->NewLiveSource({false}, BenchText()));
  return source;
}

LiveSource& OutlineSource() {
  static LiveSource& source = host->Keep(host->NewLiveSource({true}, BenchText()));
  return source;
}

struct MemoryGrowth {
  int frames = 0;
  int64_t heapBytes = 0;      // heap in use after the soak
  int64_t heapGrowth = 0;     // over the soak
  int64_t residentBytes = 0;  // after the soak
  int64_t residentGrowth = 0;
};

MemoryGrowth Soak(LiveSource& source) {
  for (int i = 0; i < kSettleFrames; ++i) source.Frame();
  MemoryGrowth m;
  m.frames = SoakFrames();
  const int64_t heapBefore = HeapInUse(), residentBefore = ResidentBytes();
  for (int i = 0; i < m.frames; ++i) source.Frame();
  m.heapBytes = HeapInUse();
  m.residentBytes = ResidentBytes();
  m.heapGrowth = m.heapBytes - heapBefore;
  m.residentGrowth = m.residentBytes - residentBefore;
  return m;
}

void ReportMemory(benchmark::State& state, const MemoryGrowth& m) {
  state.counters["soak_frames"] = m.frames;
  state.counters["heap_bytes"] = static_cast<double>(m.heapBytes);
  state.counters["heap_growth_bytes"] = static_cast<double>(m.heapGrowth);
  state.counters["rss_bytes"] = static_cast<double>(m.residentBytes);
  state.counters["rss_growth_bytes"] = static_cast<double>(m.residentGrowth);
}

void ReportTexture(benchmark::State& state, const LiveSource& source) {
  state.counters["texture_width"] = source.TextureWidth();
  state.counters["texture_height"] = source.TextureHeight();
}

void BM_FramePlain(benchmark::State& state) {
  LiveSource& source = PlainSource();
  static const MemoryGrowth memory = Soak(source);
  for (auto _ : state) source.Frame();
  ReportTexture(state, source);
  ReportMemory(state, memory);
}

void BM_FrameOutline(benchmark::State& state) {
  LiveSource& source = OutlineSource();
  static const MemoryGrowth memory = Soak(source);
  for (auto _ : state) source.Frame();
  ReportTexture(state, source);
  ReportMemory(state, memory);
}

// The family and em size the layer draws the benchmark's font with, so the
// reference draws the same glyphs.
ReferenceStyle StyleOfTheLayer(double outlineWidth) {
  ReferenceStyle style;
  char family[256] = {};
  if (GdiplusLayer_ResolveFamily(kBenchFace, family, sizeof family) <= 0) {
    std::fprintf(stderr, "frame_bench: the face of the benchmark does not resolve\n");
    std::exit(1);
  }
  style.family = family;
  LOGFONTW lf = {};
  lf.lfHeight = kBenchFontSize;
  lf.lfCharSet = GB2312_CHARSET;
  lf.lfQuality = ANTIALIASED_QUALITY;
  std::memcpy(lf.lfFaceName, kBenchFace,
              (std::char_traits<char16_t>::length(kBenchFace) + 1) * sizeof(char16_t));
  HDC dc = CreateCompatibleDC(nullptr);
  Gdiplus::GpFont* font = nullptr;
  Gdiplus::REAL em = 0;
  if (Gdiplus::DllExports::GdipCreateFontFromLogfontW(dc, &lf, &font) != Gdiplus::Ok ||
      Gdiplus::DllExports::GdipGetFontSize(font, &em) != Gdiplus::Ok) {
    std::fprintf(stderr, "frame_bench: the layer has no font for the benchmark\n");
    std::exit(1);
  }
  Gdiplus::DllExports::GdipDeleteFont(font);
  DeleteDC(dc);
  style.emPixels = em;
  style.textColor = 0xFFFFFFFFu;
  style.outlineColor = 0xFF000000u;
  style.backgroundColor = 0x00000000u;
  style.outlineWidth = outlineWidth;
  style.minimumHeight = kBenchFontSize;
  return style;
}

std::string Utf8(const std::u16string& text) { return obs_host::ToUtf8(text); }

void BM_ReferencePlain(benchmark::State& state) {
  ReferenceRenderer renderer(StyleOfTheLayer(0));
  const std::string text = Utf8(BenchText());
  renderer.Render(text);
  for (auto _ : state) {
    renderer.Render(text);
    benchmark::DoNotOptimize(renderer.Pixels().data());
  }
  state.counters["texture_width"] = renderer.Width();
  state.counters["texture_height"] = renderer.Height();
}

void BM_ReferenceOutline(benchmark::State& state) {
  ReferenceRenderer renderer(StyleOfTheLayer(kBenchOutlineSize));
  const std::string text = Utf8(BenchText());
  renderer.Render(text);
  for (auto _ : state) {
    renderer.Render(text);
    benchmark::DoNotOptimize(renderer.Pixels().data());
  }
  state.counters["texture_width"] = renderer.Width();
  state.counters["texture_height"] = renderer.Height();
}

void BM_CopyFloor(benchmark::State& state) {
  LiveSource& source = PlainSource();
  const size_t bytes = static_cast<size_t>(source.TextureWidth()) * source.TextureHeight() * 4;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Frames8(benchmark::State& state) {
  static const char16_t* const texts[8] = {
      u"设置后将开始显示随机弹幕", u"主播好！今天也来看直播了", u"这首歌真好听，求歌名",
      u"哈哈哈哈哈哈哈哈哈",       u"前方高能预警！！！",       u"弹幕护体，阿弥陀佛",
      u"欢迎新来的小伙伴们",       u"晚上好，大家吃饭了吗"};
  static std::vector<LiveSource*> sources = [] {
    std::vector<LiveSource*> made;
    // Plain and outlined in turn, as a scene mixes them.
    for (int i = 0; i < 8; ++i)
      made.push_back(&host->Keep(host->NewLiveSource({i % 2 == 1}, texts[i])));
    return made;
  }();
  for (auto _ : state) {
    for (size_t i = 0; i < sources.size(); ++i)
      sources[i]->Frame(0.0f, static_cast<float>(i) * 88.0f);
  }
  state.counters["sources"] = static_cast<double>(sources.size());
}

void BM_InboundText(benchmark::State& state) {
  LiveSource& source = PlainSource();
  const std::u16string text = BenchText();
  for (auto _ : state) benchmark::DoNotOptimize(source.Deliver(text));
}

// The first frame of a source, plain or outlined (its text's glyph paths
// are then made and united afresh too).
void FirstFrame(benchmark::State& state, LiveSource& source) {
  TextTextureState& fields = source.Source().textState;
  for (auto _ : state) {
    state.PauseTiming();
    delete fields.texture;
    fields.texture = nullptr;
    fields.textureWidth = 0;
    fields.textureHeight = 0;
    GdiplusLayer_DropCaches();
    state.ResumeTiming();
    source.Frame();
  }
  ReportTexture(state, source);
}

void BM_FirstFrame(benchmark::State& state) {
  // The layer is initialised (fonts loaded, other sources drawn). Before
  // each frame the source is put back as a new one stands before its first
  // frame (no texture, no texture size) and the layer's text caches are
  // dropped, so that the frame shapes and rasterises its text afresh, as
  // for a text never drawn before, and makes its texture. One bound source
  // serves every iteration: the plug-in never takes an endpoint back, so
  // a new source per iteration would grow its registry without end.
  static LiveSource& source = host->Keep(host->NewLiveSource({false}, BenchText()));
  FirstFrame(state, source);
}

void BM_FirstFrameOutline(benchmark::State& state) {
  static LiveSource& source = host->Keep(host->NewLiveSource({true}, BenchText()));
  FirstFrame(state, source);
}

void BM_HugeComment(benchmark::State& state) {
  static LiveSource* source = [] {
    std::u16string huge;
    const std::u16string unit = BenchText();
    while (huge.size() * sizeof(char16_t) < 1024 * 1024) huge += unit;
    huge.resize(1024 * 1024 / sizeof(char16_t));
    return &host->Keep(host->NewLiveSource({false}, huge));
  }();
  for (auto _ : state) source->Frame();
  ReportTexture(state, *source);
}

BENCHMARK(BM_FramePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferencePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frames8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InboundText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstFrameOutline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HugeComment)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  obs_host::SetLogToStderr(true);
  bench::BenchHost benchHost;
  bench::host = &benchHost;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::host = nullptr;
  return 0;
}

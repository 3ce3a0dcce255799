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

#include <algorithm>
#include <chrono>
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
  // The resident size first: reading it opens a file, which must not count
  // as the heap's growth.
  const int64_t residentBefore = ResidentBytes();
  const int64_t heapBefore = HeapInUse();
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

// The reference renderer on the benchmark's text, after one warm-up render.
void RunReference(benchmark::State& state, float outlineSize) {
  ReferenceRenderer renderer(StyleOfTheLayer(outlineSize));
  const std::string text = Utf8(BenchText());
  renderer.Render(text);
  for (auto _ : state) {
    renderer.Render(text);
    benchmark::DoNotOptimize(renderer.Pixels().data());
  }
  state.counters["texture_width"] = renderer.Width();
  state.counters["texture_height"] = renderer.Height();
}

void BM_ReferencePlain(benchmark::State& state) { RunReference(state, 0.0f); }
void BM_ReferenceOutline(benchmark::State& state) { RunReference(state, kBenchOutlineSize); }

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


// A busy scene: 64 live sources, each showing a chat-like comment of 4 to
// 120 characters (Han, Latin words, digits, emoji) from a fixed sequence,
// half of them outlined, a quarter bold on a background, the rest plain in
// their own colours, on a 1920x1080 canvas.
class CommentGenerator {
 public:
  explicit CommentGenerator(uint32_t seed) : state_(seed) {}

  std::u16string Next(int length) {
    static const std::u16string han =
        u"的一是不了人我在有他这中大来上个国到说们为子和你地出道也时年得就那要下以生会自着去之"
        u"过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如"
        u"前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其"
        u"弹幕主播哈哈欢迎关注礼物谢谢老板牛逼厉害加油好听唱歌游戏直播间晚上早安打卡来了";
    static const char16_t* const words[] = {u"hello", u"GG", u"nice", u"lol", u"666",
                                            u"wow", u"OK", u"2333", u"yes", u"LIVE"};
    static const char16_t* const emoji[] = {u"😀", u"😂", u"👍", u"🎉", u"❤", u"🔥", u"★"};
    std::u16string text;
    int characters = 0;
    while (characters < length) {
      uint32_t pick = Random() % 100;
      if (pick < 70) {
        text += han[Random() % han.size()];
        ++characters;
      } else if (pick < 90) {
        std::u16string word = words[Random() % 10];
        if (characters + static_cast<int>(word.size()) > length) continue;
        text += word;
        characters += static_cast<int>(word.size());
      } else {
        text += emoji[Random() % 7];
        ++characters;
      }
    }
    return text;
  }

  int Length() { return 4 + static_cast<int>(Random() % 117); }

 private:
  uint32_t Random() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_ >> 8;
  }
  uint32_t state_;
};

using Settings = std::vector<std::pair<std::u16string, std::u16string>>;

// The settings of scene source `i`: even ones outlined, one in four bold
// Han on a background, the rest plain in a colour of their own.
Settings SceneSourceSettings(int i) {
  if (i % 2 == 0)
    return {{u"font", u"黑体"}, {u"fontSize", u"40"}, {u"outline", u"1"}, {u"outlineSize", u"3"},
            {u"outlineColor", u"-16777216"}};
  if (i % 4 == 1)
    return {{u"font", u"微软雅黑"},         {u"fontSize", u"36"},
            {u"bold", u"1"},                {u"backgroundColor", u"-14671840"},
            {u"backgroundOpacity", u"60"}};
  const uint32_t color = 0xFF000000u | (0x3F5A7Bu * static_cast<uint32_t>(i + 1) & 0xFFFFFFu);
  return {{u"font", u"宋体"},
          {u"fontSize", u"32"},
          {u"color", obs_host::FromUtf8(std::to_string(static_cast<int32_t>(color)))}};
}

constexpr int kSceneSources = 64;
constexpr int kCommentEveryFrames = 30;
constexpr int kSceneFrames = 3000;

int SceneFrames() {
  // Fewer while working on the layers, as for the soak above.
  const char* frames = std::getenv("FRAME_BENCH_SCENE_FRAMES");
  if (frames && *frames) return std::max(1, std::atoi(frames));
  return kSceneFrames;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void BM_Frames64Live(benchmark::State& state) {
  obs_host::SetCanvasSize(1920, 1080);
  CommentGenerator comments(64);
  std::vector<std::unique_ptr<LiveSource>> sources;
  for (int i = 0; i < kSceneSources; ++i)
    sources.push_back(host->NewLiveSource({false}, SceneSourceSettings(i),
                                          comments.Next(comments.Length())));
  int frame = 0;
  auto runFrame = [&] {
    // A new comment on each source every 30 frames, the sources in turn:
    // two or three neighbours on each frame.
    for (int i = 0; i < kSceneSources; ++i)
      if (i * kCommentEveryFrames / kSceneSources == frame % kCommentEveryFrames)
        sources[i]->Deliver(comments.Next(comments.Length()));
    for (int i = 0; i < kSceneSources; ++i)
      sources[i]->Frame(static_cast<float>((i % 2) * 960), static_cast<float>((i / 2) * 33));
    ++frame;
  };
  // Every source's first comment has been drawn; one round of new ones
  // brings the layer to what a running scene holds.
  for (int i = 0; i < kCommentEveryFrames; ++i) runFrame();
  std::vector<double> times;
  times.reserve(kSceneFrames);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    runFrame();
    times.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  state.counters["sources"] = kSceneSources;
  state.counters["median_us"] = Percentile(times, 0.5);
  state.counters["p99_us"] = Percentile(times, 0.99);
  state.counters["worst_us"] = Percentile(times, 1.0);
  state.counters["heap_bytes"] = static_cast<double>(HeapInUse());
  state.counters["layer_cache_bytes"] = static_cast<double>(GdiplusLayer_CachedBytes());
  state.counters["emoji_cache_bytes"] = static_cast<double>(GdiplusLayer_EmojiCacheBytes());
  sources.clear();
  obs_host::SetCanvasSize(1280, 720);
}

// One outlined source of the scene above showing a 120-character comment.
LiveSource& Outlined120() {
  static LiveSource& source = host->Keep(
      host->NewLiveSource({false}, SceneSourceSettings(0), CommentGenerator(120).Next(120)));
  return source;
}

// The frame of a new 120-character comment in an outlined source, its
// characters from the same pool as the scene's (so most of its glyphs have
// been drawn before, as in a running scene).
void BM_NewOutlinedComment120(benchmark::State& state) {
  LiveSource& source = Outlined120();
  static CommentGenerator comments(1200);
  for (auto _ : state) {
    state.PauseTiming();
    source.Deliver(comments.Next(120));
    state.ResumeTiming();
    source.Frame();
  }
  ReportTexture(state, source);
}

// The frame of an unchanged 120-character comment, outlined and plain.
void BM_UnchangedOutlined120(benchmark::State& state) {
  LiveSource& source = Outlined120();
  source.Deliver(CommentGenerator(120).Next(120));
  source.Frame();
  for (auto _ : state) source.Frame();
  ReportTexture(state, source);
}

void BM_UnchangedPlain120(benchmark::State& state) {
  Settings settings = SceneSourceSettings(0);
  settings.emplace_back(u"outline", u"0");
  static LiveSource& source =
      host->Keep(host->NewLiveSource({false}, settings, CommentGenerator(120).Next(120)));
  for (auto _ : state) source.Frame();
  ReportTexture(state, source);
}

// The frame of a new comment of ten emoji (sequences among them: a skin
// tone, a flag, a ZWJ sequence, a keycap) or of ten Han characters, plain
// or outlined as in the scene: each frame's comment is a new order of the
// same pool, so its layout and picture are new and its glyphs known.
void BM_NewComment10(benchmark::State& state, bool emoji, bool outline) {
  static const char16_t* const emojiPool[] = {u"🥳", u"😂", u"👍🏽", u"🇨🇳", u"👩\u200D💻", u"❤\uFE0F",
                                              u"🫠", u"🔥", u"🎉", u"1\uFE0F\u20E3", u"😭", u"🙏"};
  static const char16_t* const hanPool[] = {u"弹", u"幕", u"主", u"播", u"欢", u"迎",
                                            u"关", u"注", u"礼", u"物", u"谢", u"好"};
  Settings settings = SceneSourceSettings(0);
  if (!outline) settings.emplace_back(u"outline", u"0");
  const char16_t* const* pool = emoji ? emojiPool : hanPool;
  uint32_t seed = 12345;
  auto next = [&] {
    std::u16string text;
    for (int i = 0; i < 10; ++i) {
      seed = seed * 1664525u + 1013904223u;
      text += pool[(seed >> 8) % 12];
    }
    return text;
  };
  std::unique_ptr<LiveSource> source = host->NewLiveSource({false}, settings, next());
  for (int i = 0; i < 50; ++i) {
    source->Deliver(next());
    source->Frame();
  }
  for (auto _ : state) {
    state.PauseTiming();
    source->Deliver(next());
    state.ResumeTiming();
    source->Frame();
  }
  ReportTexture(state, *source);
  state.counters["emoji_cache_bytes"] = static_cast<double>(GdiplusLayer_EmojiCacheBytes());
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
BENCHMARK(BM_Frames64Live)->Unit(benchmark::kMicrosecond)->Iterations(SceneFrames());
BENCHMARK(BM_NewOutlinedComment120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedOutlined120)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnchangedPlain120)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NewComment10, Emoji, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NewComment10, Han, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NewComment10, EmojiOutlined, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NewComment10, HanOutlined, false, true)->Unit(benchmark::kMicrosecond);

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

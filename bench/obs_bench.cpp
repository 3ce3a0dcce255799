// What our sources cost inside libobs, against OBS's own FreeType text
// source showing the same texts, in one headless libobs process (the test
// harness's: Xvfb, X11 EGL, libobs-opengl on llvmpipe), with the real
// engine.
//
//   BM_ObsFrame16Ours       libobs's average graphics-thread time per frame
//                           with 16 of our sources in the output scene
//   BM_ObsFrame16FreeType   the same with 16 text_ft2_source sources
//   BM_ObsFrameEmpty        the same with an empty scene (the floor)
//   BM_ObsFirstFrameOurs    a new source of ours: create, show, until its
//                           first picture reads back
//   BM_ObsFirstFrameFreeType the same for a FreeType text source
// Counters: rss_per_source_bytes (resident memory the 16 sources added,
// each), frames (frames the average was taken over).
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <obs.h>

#include "../tests/obs/obs_harness.h"

using namespace std::chrono_literals;

namespace {

constexpr int kSources = 16;
const char kFace[] = "Noto Sans CJK SC";

obs_test::ObsProcess* obs = nullptr;
bool haveFreeType = false;

std::string Comment(int i) { return "观众" + std::to_string(i) + ":设置后将开始显示随机弹幕" + std::to_string(i); }

long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

obs_source_t* Ours(int i, const std::string& name) {
  const std::string json = R"({"room_name": "r)" + std::to_string(i) +
                           R"(", "show_second": 1, "show_size": 1, "fontSize": 56, "font": "微软雅黑"})";
  obs_data_t* settings = obs_data_create_from_json(json.c_str());
  obs_source_t* s = obs_source_create("miravo_danmu", name.c_str(), settings, nullptr);
  obs_data_release(settings);
  return s;
}

obs_source_t* FreeType(int i, const std::string& name) {
  obs_data_t* settings = obs_data_create();
  obs_data_t* font = obs_data_create();
  obs_data_set_string(font, "face", kFace);
  obs_data_set_string(font, "style", "Regular");
  obs_data_set_int(font, "size", 56);
  obs_data_set_int(font, "flags", 0);
  obs_data_set_obj(settings, "font", font);
  obs_data_set_string(settings, "text", Comment(i).c_str());
  obs_source_t* s = obs_source_create("text_ft2_source", name.c_str(), settings, nullptr);
  obs_data_release(font);
  obs_data_release(settings);
  return s;
}

struct SceneRun {
  double frameNs = 0;
  long rssPerSource = 0;
  uint32_t frames = 0;
};

// 16 sources in a scene on output channel 0; once all have drawn, the
// average frame time after 3 s of steady frames.
SceneRun RunScene(obs_source_t* (*make)(int, const std::string&), int count) {
  SceneRun run;
  const long before = ResidentBytes();
  obs_scene_t* scene = obs_scene_create("bench");
  std::vector<obs_source_t*> sources;
  for (int i = 0; i < count; ++i) {
    obs_source_t* s = make(i, "s" + std::to_string(i));
    if (!s) continue;
    obs_sceneitem_t* item = obs_scene_add(scene, s);
    vec2 pos{};
    pos.x = static_cast<float>((i % 2) * 640);
    pos.y = static_cast<float>((i / 2) * 88);
    obs_sceneitem_set_pos(item, &pos);
    sources.push_back(s);
  }
  obs_set_output_source(0, obs_scene_get_source(scene));
  for (obs_source_t* s : sources)
    obs_test::ObsProcess::WaitUntil([&] { return obs->Render(s).InkCount() > 0; }, 30s);
  std::this_thread::sleep_for(3s);  // the average settles
  const uint32_t framesBefore = obs_get_total_frames();
  std::vector<uint64_t> samples;
  for (int i = 0; i < 6; ++i) {
    std::this_thread::sleep_for(500ms);
    samples.push_back(obs_get_average_frame_time_ns());
  }
  std::sort(samples.begin(), samples.end());
  run.frameNs = static_cast<double>(samples[samples.size() / 2]);
  run.frames = obs_get_total_frames() - framesBefore;
  if (count > 0) run.rssPerSource = (ResidentBytes() - before) / count;
  obs_set_output_source(0, nullptr);
  obs_scene_release(scene);
  for (obs_source_t* s : sources) obs_source_release(s);
  std::this_thread::sleep_for(300ms);
  return run;
}

void ReportScene(benchmark::State& state, obs_source_t* (*make)(int, const std::string&), int count) {
  for (auto _ : state) {
    const SceneRun run = RunScene(make, count);
    state.SetIterationTime(run.frameNs / 1e9);
    state.counters["rss_per_source_bytes"] = static_cast<double>(run.rssPerSource);
    state.counters["frames"] = run.frames;
  }
}

void BM_ObsFrame16Ours(benchmark::State& state) { ReportScene(state, Ours, kSources); }
void BM_ObsFrame16FreeType(benchmark::State& state) {
  if (!haveFreeType) return state.SkipWithError("text-freetype2 is not installed");
  ReportScene(state, FreeType, kSources);
}
void BM_ObsFrameEmpty(benchmark::State& state) { ReportScene(state, Ours, 0); }

void FirstFrame(benchmark::State& state, obs_source_t* (*make)(int, const std::string&)) {
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    obs_source_t* s = make(n % kSources, "first" + std::to_string(n));
    obs_source_inc_showing(s);
    obs_test::ObsProcess::WaitUntil([&] { return obs->Render(s).InkCount() > 0; }, 30s);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    obs_source_dec_showing(s);
    obs_source_release(s);
    ++n;
  }
}

void BM_ObsFirstFrameOurs(benchmark::State& state) { FirstFrame(state, Ours); }
void BM_ObsFirstFrameFreeType(benchmark::State& state) {
  if (!haveFreeType) return state.SkipWithError("text-freetype2 is not installed");
  FirstFrame(state, FreeType);
}

BENCHMARK(BM_ObsFrameEmpty)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObsFrame16Ours)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObsFrame16FreeType)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ObsFirstFrameOurs)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObsFirstFrameFreeType)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto process = std::make_unique<obs_test::ObsProcess>();
  obs = process.get();
  for (int i = 0; i < kSources; ++i) obs->WriteRoom("r" + std::to_string(i), {"观众" + std::to_string(i) + "\t设置后将开始显示随机弹幕" + std::to_string(i)});
  if (!obs->LoadModule()) {
    fprintf(stderr, "obs_bench: the module did not load\n");
    return 1;
  }
  haveFreeType = obs->LoadModuleFrom("/usr/lib/x86_64-linux-gnu/obs-plugins/text-freetype2.so",
                                     "/usr/share/obs/obs-plugins/text-freetype2");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  process.reset();
  return 0;
}

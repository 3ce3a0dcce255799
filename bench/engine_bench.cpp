// What the managed engine costs the host, on the plug-in's own paths with
// the engine of engine/ in a temporary install tree:
//   BM_RuntimeStartAndFirstInit  a fresh process (a child of this one):
//                                CLRCreateInstance to the first "init:"
//                                having returned (the runtime's start, the
//                                assembly's load and first compilation)
//   BM_StopUnknownRoundTrip      SendCommand("stop:" an unknown id), the
//                                plug-in's whole call into the engine
//   BM_CommentToFrame            "start:" to the end of the frame that shows
//                                the comment the timer thread picked at once
//   BM_FirstPickFrom100MiBRoom   the same from a room file of 100 MiB
//   BM_IrcLinesPerSecond         chat lines a second a network room takes
//                                from a local server (a scripted one of
//                                the bench's own on 127.0.0.1)
//   BM_IrcLineToStore            one line from the server's send to the
//                                room's store (median), seen by a second
//                                source restarted until its first pick
//                                shows it, so the restart is included
//   BM_BilibiliDanmuPerSecond,   danmu a second a Bilibili live / Douyu room
//   BM_DouyuDanmuPerSecond       takes from the tests' loopback stand-ins
//                                (under scripts/danmu-loopback, as
//                                scripts/bench runs this program)
//   BM_BilibiliDanmuToPick,      one danmu from the stand-in's send to a
//   BM_DouyuDanmuToPick          pick showing it (median), as BM_IrcLineToStore
//   BM_Store100kComments         resident memory a room's store of 100,000
//                                chat comments adds
//   BM_FourSourcesOn200MiBRoom   four sources started on one room file of
//                                200 MiB in 8 KiB lines, to the first pick
//                                of each; the counter resident_growth_mib is
//                                how much the process grew (one store for
//                                the room, bounded in bytes)
//   BM_StoreOf100000Comments     one source on a room of 100,000 short
//                                comments (a full store), the same figures
#include <benchmark/benchmark.h>
#include <obs_host.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_host.h"
#include "danmu_servers.h"
#include "irc_servers.h"
#include "process_memory.h"
#include "endpoints/instance_registry.h"
#include "runtime_host.h"
#include "shell/command_channel.h"

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr char kStartChildFlag[] = "--engine-bench-start-child";

BenchHost* host = nullptr;

// The child: one runtime start and the first command, in microseconds.
int RunStartChild() {
  test_support::TempInstallTree tree(test_support::Engine::Managed);
  const auto start = Clock::now();
  test_support::StartedRuntime runtime;
  ICLRRuntimeHost* runtimeHost = runtime.Host();
  DWORD result = 0;
  if (!runtimeHost ||
      runtimeHost->ExecuteInDefaultAppDomain(test_support::kEngineAssemblyPath, u"Quendo.Quendo",
                                             u"Command", u"init:1", &result) != S_OK)
    return 1;
  const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  runtimeHost->ExecuteInDefaultAppDomain(test_support::kEngineAssemblyPath, u"Quendo.Quendo",
                                         u"Command", u"quit", &result);
  std::printf("%.1f\n", micros);
  std::fflush(stdout);
  // The runtime is never torn down in a process; leave without it.
  _exit(0);
}

void BM_RuntimeStartAndFirstInit(benchmark::State& state) {
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char self[] = "/proc/self/exe";
    char flag[sizeof kStartChildFlag];
    std::memcpy(flag, kStartChildFlag, sizeof kStartChildFlag);
    char* argv[] = {self, flag, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[64];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0 || text.empty())
      return state.SkipWithError("the child did not start the runtime");
    state.SetIterationTime(std::stod(text) / 1e6);
  }
}

void BM_StopUnknownRoundTrip(benchmark::State& state) {
  const String command(TEXT("stop:123456789"));
  for (auto _ : state) benchmark::DoNotOptimize(SendCommand(command));
}

// "start:" to the end of the frame showing the first pick, from `room`.
void StartToFrame(benchmark::State& state, const std::u16string& room) {
  std::unique_ptr<LiveSource> source = host->NewSource(
      DisplayStyle{}, {{u"room_name", room}, {u"show_second", u"3600"}, {u"show_size", u"1"},
                       {u"thanks_string", u"$content$"}});
  BenchHost::Bind(*source);  // its first scene begin: "start:", a first pick
  CTSTR idText = source->Data().GetString(TEXT("innerId"), TEXT(""));
  const String id(idText ? idText : TEXT(""));
  InstanceEntry* entry = FindByInnerId(id);
  if (!entry) return state.SkipWithError("the source has no endpoint");
  auto pumpUntilShown = [&] {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!(entry->text.Array() && entry->text.Array()[0])) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (Clock::now() > deadline) return false;
    }
    return true;
  };
  if (!pumpUntilShown()) return state.SkipWithError("no first pick");
  for (auto _ : state) {
    SendCommand(String(TEXT("stop:")) + id);
    source->Deliver(u"");
    const auto start = Clock::now();
    SendCommand(String(TEXT("start:")) + id);
    if (!pumpUntilShown()) return state.SkipWithError("no pick");
    source->Frame();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  SendCommand(String(TEXT("stop:")) + id);
}

std::string RoomPath(const char* room) {
  return host->Folder() + "/plugins/MiravoQuendo/rooms/" + room + ".txt";
}

void BM_CommentToFrame(benchmark::State& state) {
  std::ofstream(RoomPath("bench")) << "观众\t" << obs_host::ToUtf8(kBenchText) << "\n";
  StartToFrame(state, u"bench");
}

// The same from a 100 MiB room: only its newest comments are read.
void BM_FirstPickFrom100MiBRoom(benchmark::State& state) {
  {
    std::ofstream room(RoomPath("large"), std::ios::binary);
    const std::string line = "观众\t" + obs_host::ToUtf8(kBenchText) + " 0123456789abcdefghij\n";
    for (size_t written = 0; written < (100u << 20); written += line.size()) room << line;
  }
  StartToFrame(state, u"large");
}

// A room a holder source keeps (and with it the room's connection) while a
// probe source is restarted, each restart's first pick showing the room's
// newest comment.
class ProbedRoom {
 public:
  // The holder on `room`; `loggedIn` waits for its connection to get in.
  bool Open(benchmark::State& state, const std::u16string& room, const std::function<bool()>& loggedIn) {
    const std::vector<std::pair<std::u16string, std::u16string>> settings = {
        {u"room_name", room}, {u"show_second", u"3600"}, {u"show_size", u"1"},
        {u"thanks_string", u"$content$"}, {u"no_thanks_string", u"none"}};
    holder_ = host->NewSource(DisplayStyle{}, settings);
    BenchHost::Bind(*holder_);
    if (!loggedIn()) {
      state.SkipWithError("the engine did not log in");
      return false;
    }
    probe_ = host->NewSource(DisplayStyle{}, settings);
    BenchHost::Bind(*probe_);
    CTSTR idText = probe_->Data().GetString(TEXT("innerId"), TEXT(""));
    probeId_ = String(idText ? idText : TEXT(""));
    entry_ = FindByInnerId(probeId_);
    return entry_ != nullptr;
  }
  ~ProbedRoom() {
    for (auto* source : {holder_.get(), probe_.get()}) {
      if (!source) continue;
      CTSTR idText = source->Data().GetString(TEXT("innerId"), TEXT(""));
      SendCommand(String(TEXT("stop:")) + String(idText ? idText : TEXT("")));
    }
  }
  // Restarts the probe until its first pick shows `text` (ASCII).
  bool WaitShown(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = Clock::now() + limit;
    const std::u16string wanted = Wide(text);
    while (Clock::now() < deadline) {
      SendCommand(String(TEXT("stop:")) + probeId_);
      probe_->Deliver(u"");
      SendCommand(String(TEXT("start:")) + probeId_);
      while (!(entry_->text.Array() && entry_->text.Array()[0]) && Clock::now() < deadline) Pump();
      const char16_t* shown = reinterpret_cast<const char16_t*>(entry_->text.Array());
      if (shown && wanted == shown) return true;
    }
    return false;
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  static std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

 private:
  std::unique_ptr<LiveSource> holder_, probe_;
  String probeId_;
  InstanceEntry* entry_ = nullptr;
};

// An IRC room on a scripted server of the bench's own.
class NetworkRoom : public ProbedRoom {
 public:
  bool Open(benchmark::State& state) {
    return ProbedRoom::Open(state, u"irc://localhost:" + Wide(std::to_string(server_.Port())) + u"/#chan", [&] {
      std::string nick;
      peer_ = server_.AcceptAndWelcome("#chan", &nick, std::chrono::seconds(10), Pump);
      return peer_.Open();
    });
  }
  irc_test::Peer& Peer() { return peer_; }

 private:
  irc_test::ScriptedServer server_;
  irc_test::Peer peer_;
};

// A Bilibili live or Douyu room on the tests' loopback stand-ins, which
// need the loopback namespaces of scripts/danmu-loopback (scripts/bench
// runs this program there).
class DanmuRoom : public ProbedRoom {
 public:
  bool Open(benchmark::State& state, const std::string& room) {
    if (!servers_.Start(Pump)) {
      state.SkipWithError(servers_.Problem().c_str());
      return false;
    }
    douyu_ = room.compare(0, 6, "douyu:") == 0;
    return ProbedRoom::Open(state, Wide(room), [&] {
      return servers_.WaitFor(
                 [&](const danmu_test::Json& e) {
                   return douyu_ ? e.value("event", "") == "douyu" && e["items"].value("type", "") == "joingroup"
                                 : e.value("event", "") == "auth" && e.value("ok", false);
                 },
                 std::chrono::seconds(20), Pump) != nullptr;
    });
  }
  danmu_test::DanmuServers& Servers() { return servers_; }
  bool Douyu() const { return douyu_; }

 private:
  danmu_test::DanmuServers servers_;
  bool douyu_ = false;
};

std::string ChatLine(int n) {
  return "@badge-info=;badges=;color=#1E90FF;display-name=Viewer" + std::to_string(n % 1000) +
         ";emotes=;id=" + std::to_string(n) + ";mod=0;room-id=1;tmi-sent-ts=1;user-id=2 :viewer" +
         std::to_string(n % 1000) + "!viewer@viewer.tmi.twitch.tv PRIVMSG #chan :comment " + std::to_string(n) +
         " 弹幕\r\n";
}

void BM_IrcLinesPerSecond(benchmark::State& state) {
  NetworkRoom room;
  if (!room.Open(state)) return;
  constexpr int kLines = 200000;
  int next = 0;
  for (auto _ : state) {
    std::string batch;
    const auto start = Clock::now();
    for (int i = 0; i < kLines; ++i) {
      batch += ChatLine(next++);
      if (batch.size() > 65536) {
        room.Peer().Send(batch, NetworkRoom::Pump);
        batch.clear();
      }
    }
    const std::string last = "last " + std::to_string(next);
    batch += ":viewer!v@v PRIVMSG #chan :" + last + "\r\n";
    room.Peer().Send(batch, NetworkRoom::Pump);
    if (!room.WaitShown(last)) return state.SkipWithError("the flood never reached the store");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = benchmark::Counter((kLines + 1) / seconds);
  }
}

void BM_IrcLineToStore(benchmark::State& state) {
  NetworkRoom room;
  if (!room.Open(state)) return;
  int n = 0;
  std::vector<double> times;
  for (auto _ : state) {
    const std::string text = "probe " + std::to_string(n++);
    const auto start = Clock::now();
    room.Peer().SendLine(":viewer!v@v PRIVMSG #chan :" + text);
    if (!room.WaitShown(text)) return state.SkipWithError("the line never reached the store");
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    state.SetIterationTime(times.back());
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_us"] = times[times.size() / 2] * 1e6;
  // The probe's restart alone, on a line already stored.
  std::vector<double> restarts;
  const std::string stored = "probe " + std::to_string(n - 1);
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    if (!room.WaitShown(stored)) break;
    restarts.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(restarts.begin(), restarts.end());
  if (!restarts.empty()) state.counters["restart_median_us"] = restarts[restarts.size() / 2] * 1e6;
}

// Danmu a second a Bilibili live or Douyu room takes from the stand-ins:
// a flood made beforehand (200,000 danmu, 100 to a zlib bundle or a
// WebSocket message), sent as fast as the connection takes it.
void DanmuPerSecond(benchmark::State& state, const std::string& room) {
  DanmuRoom danmu;
  if (!danmu.Open(state, room)) return;
  constexpr int kDanmu = 200000;
  int run = 0;
  for (auto _ : state) {
    const std::string prefix = "flood" + std::to_string(run++);
    const std::string kind = danmu.Douyu() ? "douyu" : "bilibili";
    danmu.Servers().Command({{"do", "prepare_flood"}, {"room", kind}, {"rid", "9999"}, {"count", kDanmu},
                             {"per", 100}, {"prefix", prefix}},
                            ProbedRoom::Pump);
    const auto start = Clock::now();
    danmu.Servers().Command({{"do", "send_flood"}, {"room", kind}}, ProbedRoom::Pump, false);
    if (!danmu.WaitShown(prefix + " " + std::to_string(kDanmu - 1), std::chrono::seconds(120)))
      return state.SkipWithError("the flood never reached the store");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["danmu_per_s"] = benchmark::Counter(kDanmu / seconds);
  }
}

void BM_BilibiliDanmuPerSecond(benchmark::State& state) { DanmuPerSecond(state, "bilibili:5440"); }
void BM_DouyuDanmuPerSecond(benchmark::State& state) { DanmuPerSecond(state, "douyu:9999"); }

// One danmu from the stand-in's send to a pick that shows it (median), as
// BM_IrcLineToStore: the probe's restart is included.
void DanmuToPick(benchmark::State& state, const std::string& room) {
  DanmuRoom danmu;
  if (!danmu.Open(state, room)) return;
  int n = 0;
  std::vector<double> times;
  for (auto _ : state) {
    const std::string text = "probe " + std::to_string(n++);
    const auto start = Clock::now();
    if (danmu.Douyu())
      danmu.Servers().Command({{"do", "douyu_chat"}, {"rid", "9999"}, {"nn", "viewer"}, {"txt", text}}, nullptr, false);
    else
      danmu.Servers().Command({{"do", "danmu"}, {"user", "viewer"}, {"text", text}}, nullptr, false);
    if (!danmu.WaitShown(text)) return state.SkipWithError("the danmu never reached the store");
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    state.SetIterationTime(times.back());
    danmu.Servers().Mark();  // its events read, so its output never fills up
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_us"] = times[times.size() / 2] * 1e6;
}

void BM_BilibiliDanmuToPick(benchmark::State& state) { DanmuToPick(state, "bilibili:5440"); }
void BM_DouyuDanmuToPick(benchmark::State& state) { DanmuToPick(state, "douyu:9999"); }

void BM_Store100kComments(benchmark::State& state) {
  NetworkRoom room;
  if (!room.Open(state)) return;
  for (auto _ : state) {
    const int64_t before = ResidentBytes();
    std::string batch;
    for (int i = 0; i < 100000; ++i) {
      batch += ChatLine(i);
      if (batch.size() > 65536) {
        room.Peer().Send(batch, NetworkRoom::Pump);
        batch.clear();
      }
    }
    batch += ":viewer!v@v PRIVMSG #chan :stored\r\n";
    room.Peer().Send(batch, NetworkRoom::Pump);
    if (!room.WaitShown("stored")) return state.SkipWithError("the comments never reached the store");
    state.SetIterationTime(1);
    state.counters["resident_MB"] = benchmark::Counter(static_cast<double>(ResidentBytes() - before) / (1 << 20));
  }
}

// `count` sources started on `room` at once, to the first pick of each.
void SourcesOnRoom(benchmark::State& state, const std::u16string& room, int count) {
  const int64_t residentBefore = ResidentBytes();
  std::vector<std::unique_ptr<LiveSource>> sources;
  std::vector<String> ids;
  for (int i = 0; i < count; ++i) {
    sources.push_back(host->NewSource(
        DisplayStyle{}, {{u"room_name", room}, {u"show_second", u"3600"}, {u"show_size", u"1"},
                         {u"thanks_string", u"$user$"}}));
    BenchHost::Bind(*sources.back());  // its first scene begin: "start:", a first pick
    CTSTR idText = sources.back()->Data().GetString(TEXT("innerId"), TEXT(""));
    ids.push_back(String(idText ? idText : TEXT("")));
  }
  // Looked up each time: the registry moves its entries as it grows.
  auto allShown = [&] {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (const String& id : ids) {
      InstanceEntry* entry;
      while (!((entry = FindByInnerId(id)) && entry->text.Array() && entry->text.Array()[0])) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (Clock::now() > deadline) return false;
      }
    }
    return true;
  };
  if (!allShown()) return state.SkipWithError("no first picks");
  int64_t residentMost = ResidentBytes();
  for (auto _ : state) {
    for (const String& id : ids) SendCommand(String(TEXT("stop:")) + id);
    for (auto& source : sources) source->Deliver(u"");
    // The last stop released the room: it is read anew.
    const auto start = Clock::now();
    for (const String& id : ids) SendCommand(String(TEXT("start:")) + id);
    if (!allShown()) return state.SkipWithError("no first picks");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    residentMost = std::max(residentMost, ResidentBytes());
  }
  for (const String& id : ids) SendCommand(String(TEXT("stop:")) + id);
  state.counters["resident_growth_mib"] = static_cast<double>(residentMost - residentBefore) / (1 << 20);
}

void BM_FourSourcesOn200MiBRoom(benchmark::State& state) {
  {
    std::ofstream room(RoomPath("long"), std::ios::binary);
    const std::string line = "观众\t" + std::string(8 * 1024, 'x') + "\n";
    for (size_t written = 0; written < (200u << 20); written += line.size()) room << line;
  }
  SourcesOnRoom(state, u"long", 4);
}

// A full store of short comments (the count bound): what it costs.
void BM_StoreOf100000Comments(benchmark::State& state) {
  {
    std::ofstream room(RoomPath("full"), std::ios::binary);
    for (int i = 0; i < 100000; ++i) room << "观众" << i << "\t" << obs_host::ToUtf8(kBenchText) << "\n";
  }
  SourcesOnRoom(state, u"full", 1);
}

BENCHMARK(BM_RuntimeStartAndFirstInit)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopUnknownRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommentToFrame)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPickFrom100MiBRoom)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrcLinesPerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrcLineToStore)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
// A danmu's way to a pick before the floods: their garbage (600,000 danmu
// each) makes the collector's pauses part of the figure otherwise.
BENCHMARK(BM_BilibiliDanmuToPick)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DouyuDanmuToPick)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BilibiliDanmuPerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DouyuDanmuPerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store100kComments)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FourSourcesOn200MiBRoom)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreOf100000Comments)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], bench::kStartChildFlag) == 0) return bench::RunStartChild();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  obs_host::SetLogToStderr(true);
  bench::BenchHost benchHost(test_support::Engine::Managed);
  bench::host = &benchHost;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::host = nullptr;
  return 0;
}

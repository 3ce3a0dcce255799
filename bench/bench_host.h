// A loaded plug-in for the benchmarks: a temporary install tree with the
// recording engine (or the managed engine), GDI+ started, the plug-in loaded, the host's recording
// off (so memory stays flat over long runs) and a 1280x720 canvas. Live
// sources are bound to an endpoint as a scene begin binds them and hold a
// comment the engine delivered, so every frame redraws.
#pragma once

#include <host_compositor.h>
#include <obs_host.h>

#include <memory>
#include <string>
#include <vector>

#include "loaded_plugin.h"
#include "source/danmu_source.h"
#include "temp_install_tree.h"

namespace bench {

// The text, face and size every benchmark draws.
extern const char16_t kBenchText[];
extern const char16_t kBenchFace[];
constexpr int kBenchFontSize = 56;
constexpr float kBenchOutlineSize = 4.0f;

struct DisplayStyle {
  bool outline = false;
};

class LiveSource {
 public:
  LiveSource(MiravoQuendoImage* source, XElement* data);
  ~LiveSource();
  LiveSource(const LiveSource&) = delete;
  LiveSource& operator=(const LiveSource&) = delete;

  // One frame as the host runs it: PrepareFrame (which redraws), then
  // Render at the base size.
  void Frame(float x = 0.0f, float y = 0.0f);
  // Delivers a comment to the source's window as the engine does (WM_COPYDATA
  // code 1, UTF-16 with its terminator); returns the window procedure's result.
  long Deliver(const std::u16string& text);

  MiravoQuendoImage& Source() { return *source_; }
  XElement& Data() { return *data_; }
  int TextureWidth() const;
  int TextureHeight() const;

 private:
  MiravoQuendoImage* source_;
  XElement* data_;
  HWND window_ = nullptr;
};

class BenchHost {
 public:
  explicit BenchHost(test_support::Engine engine = test_support::Engine::Recording);
  ~BenchHost();
  BenchHost(const BenchHost&) = delete;
  BenchHost& operator=(const BenchHost&) = delete;

  // A new source on a new settings element: not yet bound, nothing drawn.
  std::unique_ptr<LiveSource> NewSource(const DisplayStyle& style);
  // The same with these settings (key, value as text) over the benchmark's.
  std::unique_ptr<LiveSource> NewSource(
      const DisplayStyle& style, const std::vector<std::pair<std::u16string, std::u16string>>& extra);
  // A new source bound to an endpoint, holding `text`, after one warm-up
  // frame.
  std::unique_ptr<LiveSource> NewLiveSource(const DisplayStyle& style,
                                            const std::u16string& text);
  // The same with these settings (key, value as text) over the benchmark's.
  std::unique_ptr<LiveSource> NewLiveSource(
      const DisplayStyle& style, const std::vector<std::pair<std::u16string, std::u16string>>& extra,
      const std::u16string& text);
  // Binds a source as its first scene begin does and takes over the
  // measured base size.
  static void Bind(LiveSource& source);

  // Keeps a source until the host goes (before the plug-in is unloaded).
  LiveSource& Keep(std::unique_ptr<LiveSource> source);

  // Forgets what the recording engine was told (binding sends commands).
  static void ForgetCommands();

  // The install tree's folder (the current directory).
  const std::string& Folder() const { return plugin_.Tree().Path(); }

 private:
  // Declared first: the settings outlive the plug-in's unload.
  XConfig config_;
  test_support::LoadedPlugin plugin_;
  std::vector<std::unique_ptr<LiveSource>> kept_;
};

}  // namespace bench

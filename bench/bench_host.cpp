#include "bench_host.h"

#include <gdiplus.h>
#include <source_driver.h>
#include <win32_layer.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_probe.h"
#include "plugin_helpers.h"
#include "shell/plugin_entry.h"

namespace bench {

const char16_t kBenchText[] = u"设置后将开始显示随机弹幕";
const char16_t kBenchFace[] = u"宋体";

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "frame_bench: %s\n", what);
  std::exit(1);
}

}  // namespace

LiveSource::LiveSource(MiravoQuendoImage* source, XElement* data)
    : source_(source), data_(data) {}

LiveSource::~LiveSource() { delete static_cast<ImageSource*>(source_); }

void LiveSource::Frame(float x, float y) {
  source_->PrepareFrame();
  source_->Render(Vect2(x, y), source_->GetSize());
}

long LiveSource::Deliver(const std::u16string& text) {
  if (!window_) {
    CTSTR id = data_->GetString(TEXT("innerId"), TEXT(""));
    window_ = Win32Layer_WindowFromId(std::atoi(obs_host::ToUtf8(id ? id : u"").c_str()));
    if (!window_) Fail("a live source has no window");
  }
  return static_cast<long>(test_support::SendWide(window_, 1, text));
}

int LiveSource::TextureWidth() const { return source_->textState.textureWidth; }
int LiveSource::TextureHeight() const { return source_->textState.textureHeight; }

BenchHost::BenchHost(test_support::Engine engine) : plugin_(engine) {
  obs_host::SetMessageBoxHandler([](const std::u16string& text) {
    std::fprintf(stderr, "frame_bench: message box: %s\n", obs_host::ToUtf8(text).c_str());
  });
  if (!plugin_.GdiplusStarted()) Fail("GDI+ did not start");
  if (!plugin_.Load()) Fail("LoadPlugin failed");
  obs_host::SetRecording(false);
  obs_host::ClearRecord();
  obs_host::SetCanvasSize(1280, 720);
  ForgetCommands();
}

BenchHost::~BenchHost() {
  kept_.clear();
  plugin_.Unload();
}

std::unique_ptr<LiveSource> BenchHost::NewSource(const DisplayStyle& style) {
  return NewSource(style, {});
}

std::unique_ptr<LiveSource> BenchHost::NewSource(
    const DisplayStyle& style, const std::vector<std::pair<std::u16string, std::u16string>>& extra) {
  XElement* data = config_.GetRootElement()->CreateElement(TEXT("source"));
  data->SetString(TEXT("font"), kBenchFace);
  data->SetInt(TEXT("fontSize"), kBenchFontSize);
  if (style.outline) {
    data->SetInt(TEXT("outline"), 1);
    data->SetFloat(TEXT("outlineSize"), kBenchOutlineSize);
  }
  // Last, so that they override the benchmark's face, size and outline.
  for (const auto& [key, value] : extra) data->SetString(key.c_str(), value.c_str());
  auto* source = static_cast<MiravoQuendoImage*>(CreateDanmuSource(data));
  if (!source) Fail("CreateDanmuSource gave no source");
  return std::make_unique<LiveSource>(source, data);
}

void BenchHost::Bind(LiveSource& source) {
  obs_host::SourceDriver(source.Source()).BeginScene();
}

std::unique_ptr<LiveSource> BenchHost::NewLiveSource(const DisplayStyle& style,
                                                     const std::u16string& text) {
  return NewLiveSource(style, {}, text);
}

std::unique_ptr<LiveSource> BenchHost::NewLiveSource(
    const DisplayStyle& style, const std::vector<std::pair<std::u16string, std::u16string>>& extra,
    const std::u16string& text) {
  std::unique_ptr<LiveSource> source = NewSource(style, extra);
  Bind(*source);
  if (source->Deliver(text) != 0) Fail("the window refused the comment");
  source->Frame();
  if (!source->Source().textState.texture) Fail("a live source drew no texture");
  ForgetCommands();
  return source;
}

LiveSource& BenchHost::Keep(std::unique_ptr<LiveSource> source) {
  kept_.push_back(std::move(source));
  return *kept_.back();
}

void BenchHost::ForgetCommands() { engine_probe::Clear(); }

}  // namespace bench

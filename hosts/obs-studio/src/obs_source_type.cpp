#include "obs_source_type.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <obs-module.h>

#include "bridge_thread.h"
#include "classic_source.h"
#include "dialog_window.h"
#include "host_libobs_gpu.h"
#include "source_defaults.h"

namespace miravo_obs {
namespace {

struct SourceType {
  std::string id, displayName;
  size_t classIndex = 0;
};

struct DanmuSource {
  std::string name;
  // Not referenced: OBS owns us. Null from Destroy on; the bridge uses it
  // only under `sourceMutex`, so Destroy waits at most for one update.
  std::mutex sourceMutex;
  obs_source_t* source = nullptr;
  // Bridge thread only.
  std::unique_ptr<ClassicSource> classic;
  bool shown = false;
  // Any thread.
  std::atomic<uint32_t> width{0}, height{0};
  PublishedPicture picture;
  // Graphics thread only.
  GpuPicture gpu;
};

std::vector<DanmuSource*>& LiveSources() {  // bridge thread only
  static auto* sources = new std::vector<DanmuSource*>;
  return *sources;
}

std::deque<SourceType>& Types() {
  // Never freed: libobs keeps pointers to the ids and names.
  static auto* types = new std::deque<SourceType>;
  return *types;
}

void RemoveLive(DanmuSource* s) {
  auto& live = LiveSources();
  for (auto it = live.begin(); it != live.end(); ++it)
    if (*it == s) {
      live.erase(it);
      return;
    }
}

void StoreSize(DanmuSource& s) {
  float width, height;
  s.classic->DrawSize(width, height);
  s.width = static_cast<uint32_t>(width + 0.5f);
  s.height = static_cast<uint32_t>(height + 0.5f);
}

// Bridge: what the plug-in and the engine wrote goes to OBS's settings.
void Exchange(DanmuSource& s) {
  // The size first: whoever sees the new settings sees the size they make.
  StoreSize(s);
  if (obs_data_t* delta = s.classic->ChangesForObs()) {
    std::lock_guard<std::mutex> lock(s.sourceMutex);
    if (s.source) obs_source_update(s.source, delta);
    obs_data_release(delta);
  }
}

const char* GetName(void* typeData) {
  return static_cast<const SourceType*>(typeData)->displayName.c_str();
}

void* Create(obs_data_t* settings, obs_source_t* source) {
  const auto* type = static_cast<const SourceType*>(obs_source_get_type_data(source));
  auto* s = new DanmuSource;
  s->source = source;
  const char* name = obs_source_get_name(source);
  s->name = name ? name : "";
  s->classic = std::make_unique<ClassicSource>(type->classIndex, settings, s->name);
  StoreSize(*s);  // "cx"/"cy" before the bridge has made the object
  Bridge::Post([s] {
    if (!s->classic->Create()) {
      blog(LOG_WARNING, "[miravo-danmu] source \"%s\" could not be created", s->name.c_str());
      return;
    }
    LiveSources().push_back(s);
    Exchange(*s);
  });
  return s;
}

void Destroy(void* data) {
  auto* s = static_cast<DanmuSource*>(data);
  obs_enter_graphics();
  s->gpu.Release();
  obs_leave_graphics();
  {
    std::lock_guard<std::mutex> lock(s->sourceMutex);
    s->source = nullptr;
  }
  const bool posted = Bridge::Post([s] {
    // Out of the frame list first: a frame may run inside the engine
    // calls of the destructor.
    RemoveLive(s);
    s->classic.reset();
    delete s;
  });
  // After the unload (libobs destroys the sources left over after the
  // modules' unload) the bridge has ended its classic object already.
  if (!posted) delete s;
}

uint32_t GetWidth(void* data) { return static_cast<DanmuSource*>(data)->width; }
uint32_t GetHeight(void* data) { return static_cast<DanmuSource*>(data)->height; }

void Update(void* data, obs_data_t* settings) {
  auto* s = static_cast<DanmuSource*>(data);
  // A copy, with OBS's defaults as values: OBS may change its own
  // meanwhile. Released with the task, also when the task never runs
  // (posted after the unload).
  std::shared_ptr<obs_data_t> copy(WholeSettings(settings), obs_data_release);
  Bridge::Post([s, copy] {
    s->classic->TakeFromObs(copy.get());
    Exchange(*s);
  });
}

// Shown in any view (preview, program, a projector, the properties
// window) -> the scene begins; hidden from all -> it ends.
void Show(void* data) {
  auto* s = static_cast<DanmuSource*>(data);
  Bridge::Post([s] {
    if (s->shown || !s->classic->Created()) return;
    s->shown = true;
    s->classic->SceneBegin();
    Exchange(*s);
  });
}

void Hide(void* data) {
  auto* s = static_cast<DanmuSource*>(data);
  Bridge::Post([s] {
    if (!s->shown) return;
    s->shown = false;
    s->classic->SceneEnd();
    s->picture.Publish({});
    Exchange(*s);
  });
}

// From a click on "设置…" until its task has ended: one settings dialog at a
// time. A click meanwhile brings the open dialog to the front and queues
// nothing; a queued click would open a second dialog on its own once the
// first is closed.
std::atomic<bool> configurePending{false};

bool ConfigureClicked(obs_properties_t*, obs_property_t*, void* data) {
  auto* s = static_cast<DanmuSource*>(data);
  if (!s) return false;
  if (configurePending.exchange(true)) {
    const bool raised = RaiseSettingsDialog();
    blog(LOG_INFO, "[miravo-danmu] configure \"%s\": a settings dialog is open already; %s",
         s->name.c_str(), raised ? "brought it to the front" : "nothing more is opened");
    return false;
  }
  // The form may stay open for minutes: OBS's UI thread does not wait.
  const bool posted = Bridge::Post([s] {
    struct Done {
      ~Done() { configurePending = false; }
    } done;
    if (!s->classic->Created() || !s->classic->HasConfigure()) return;
    const bool applied = s->classic->Configure();
    Exchange(*s);
    blog(LOG_INFO, "[miravo-danmu] configure \"%s\": settings %s, size %ux%u", s->name.c_str(),
         applied ? "applied" : "not applied", s->width.load(), s->height.load());
  });
  if (!posted) configurePending = false;
  return false;
}

void GetDefaults(obs_data_t* settings) { SetSourceDefaults(settings); }

obs_properties_t* GetProperties(void*) {
  obs_properties_t* props = obs_properties_create();
  obs_properties_add_button(props, "configure", obs_module_text("Configure"), ConfigureClicked);
  obs_properties_add_text(props, "configure_hint", obs_module_text("Configure.Hint"), OBS_TEXT_INFO);
  return props;
}

void VideoTick(void*, float) { Bridge::RequestFrame(); }

void VideoRender(void* data, gs_effect_t*) {
  auto* s = static_cast<DanmuSource*>(data);
  s->gpu.Draw(s->picture.Take());
}

}  // namespace

int RegisterSourceTypes() {
  int registered = 0;
  for (const ClassicClass& cls : ClassicClasses()) {
    std::deque<SourceType>& types = Types();
    SourceType type;
    type.id = types.empty() ? "miravo_danmu" : "miravo_danmu_" + std::to_string(types.size() + 1);
    type.displayName = cls.displayName;
    type.classIndex = cls.index;
    types.push_back(type);
    SourceType& kept = types.back();

    obs_source_info info{};
    info.id = kept.id.c_str();
    info.type = OBS_SOURCE_TYPE_INPUT;
    // Custom draw: video_render runs its own effect loop.
    info.output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW;
    info.get_name = GetName;
    info.create = Create;
    info.destroy = Destroy;
    info.get_width = GetWidth;
    info.get_height = GetHeight;
    info.update = Update;
    info.show = Show;
    info.hide = Hide;
    info.get_defaults = GetDefaults;
    info.get_properties = GetProperties;
    info.video_tick = VideoTick;
    info.video_render = VideoRender;
    info.type_data = &kept;
    info.icon_type = OBS_ICON_TYPE_TEXT;
    obs_register_source(&info);
    blog(LOG_INFO, "[miravo-danmu] source type \"%s\": %s", kept.id.c_str(), kept.displayName.c_str());
    ++registered;
  }
  return registered;
}

void DestroyRemainingSources() {
  auto& live = LiveSources();
  while (!live.empty()) {
    DanmuSource* s = live.back();
    live.pop_back();
    s->classic.reset();  // OBS still owns `s`
  }
}

void RunFrame() {
  // A copy: the list may change inside the frame's engine calls.
  const std::vector<DanmuSource*> live = LiveSources();
  for (DanmuSource* s : live) {
    if (!s->shown || !s->classic || !s->classic->Created()) continue;
    Picture picture;
    s->classic->Frame(picture);
    s->picture.Publish(std::move(picture));
    Exchange(*s);
  }
}

}  // namespace miravo_obs

// miravo-danmu: the classic plug-in as an OBS Studio module.
//
// The host layer's libobs side: at load it points the layer's outputs at
// libobs (graphics: the libobs backend; log lines: blog; message boxes: a
// Qt box; the locale table: this module's locale files), starts the bridge
// thread, loads the unchanged plug-in module (MiravoQuendo.so) from the
// module's data folder and calls its LoadPlugin there, then registers one
// input source type per class the plug-in registered. At unload the bridge
// destroys what is left, calls UnloadPlugin and ends.
//
// Left out of the classic host: scenes of its own (OBS's scenes show and
// hide the sources), the classic source properties window (one button runs
// the plug-in's configure instead), and the host's own dialogs.
#include <string>

#include <obs-module.h>

#include "bridge_thread.h"
#include "dialog_window.h"
#include "host_routing.h"
#include "obs_source_type.h"
#include "plugin_module.h"

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("miravo-danmu", "en-US")

MODULE_EXPORT const char* obs_module_description(void) {
  return "Miravo随机弹幕: one viewer comment of a live room as anti-aliased text";
}

namespace {

bool loaded = false;

}  // namespace

bool obs_module_load(void) {
  // A second load (the same file again, or another copy of the folder)
  // would start a second bridge and a second runtime in one process.
  if (loaded || obs_source_get_display_name("miravo_danmu") != nullptr) {
    blog(LOG_WARNING, "[miravo-danmu] already loaded in this process; this copy registers nothing");
    return false;
  }
  const std::string folder = miravo_obs::ModuleDataFolder();
  if (folder.empty()) {
    blog(LOG_ERROR, "[miravo-danmu] cannot tell the module's own folder; no source type");
    return false;
  }
  miravo_obs::RouteHostLayer(folder, obs_get_locale());
  // Before the engine's threads exist: the environment is set once, here.
  miravo_obs::NameDialogOwner();
  if (!miravo_obs::Bridge::Start(miravo_obs::RunFrame)) return false;
  bool started = false;
  miravo_obs::Bridge::Run([&] { started = miravo_obs::LoadClassicPlugin(folder); });
  if (!started) {
    miravo_obs::Bridge::Stop([] {});
    miravo_obs::UnrouteHostLayer();
    return false;
  }
  const int types = miravo_obs::RegisterSourceTypes();
  blog(LOG_INFO, "[miravo-danmu] loaded from %s: %d source type(s)", folder.c_str(), types);
  loaded = true;
  return true;
}

void obs_module_unload(void) {
  if (!loaded) return;
  loaded = false;
  miravo_obs::Bridge::Stop([] {
    miravo_obs::DestroyRemainingSources();
    miravo_obs::UnloadClassicPlugin();
  });
  miravo_obs::UnrouteHostLayer();
  blog(LOG_INFO, "[miravo-danmu] unloaded");
}

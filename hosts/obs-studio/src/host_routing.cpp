#include "host_routing.h"

#include <stdio.h>

#include <utility>

#include <obs_host.h>
#include <util/base.h>
#include <util/platform.h>

#include "host_libobs.h"
#include "user_messages.h"
#include "user_texts.h"

namespace miravo_obs {
namespace {

// The classic table's texts from data/locale/<locale>.ini, lines
// key="text" (or key=text); the OBS locale's file over en-US's.
void LoadClassicLocale(const std::string& folder, const char* obsLocale) {
  for (const std::string& name : {std::string("en-US"), std::string(obsLocale ? obsLocale : "")}) {
    if (name.empty()) continue;
    // libobs's own: UTF-8 paths on every platform (fopen takes the ANSI
    // code page on Windows).
    FILE* file = os_fopen((folder + "/locale/" + name + ".ini").c_str(), "r");
    if (!file) continue;
    char line[4096];
    while (fgets(line, sizeof line, file)) {
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      const size_t eq = text.find('=');
      if (text.empty() || text[0] == '#' || text[0] == ';' || eq == std::string::npos || eq == 0)
        continue;
      std::string key = text.substr(0, eq), value = text.substr(eq + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      obs_host::SetLocaleString(obs_host::FromUtf8(key), obs_host::FromUtf8(value));
    }
    fclose(file);
  }
}

// A plug-in's message box: shown to the streamer in OBS's language.
void ShowForStreamer(const obs_host::WideString& text) {
  const std::string original = obs_host::ToUtf8(text);
  const std::string shown = TextForStreamer(original);
  // The log has the plug-in's text already; this is what the streamer reads.
  if (shown != original)
    blog(LOG_INFO, "[miravo-danmu] the message box in OBS's language: %s", shown.c_str());
  ShowUserMessage(shown);
}

}  // namespace

void RouteHostLayer(const std::string& dataFolder, const char* obsLocale) {
  obs_host::SetRecording(false);
  obs_host::SetLogToStderr(false);
  obs_host::Backend backend = LibobsBackend();
  backend.messageBox = ShowForStreamer;
  obs_host::InstallBackend(std::move(backend));
  LoadClassicLocale(dataFolder, obsLocale);
}

void UnrouteHostLayer() {
  obs_host::FlushLog();
  obs_host::RemoveBackend();
}

}  // namespace miravo_obs

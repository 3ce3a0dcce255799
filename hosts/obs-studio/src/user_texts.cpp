#include "user_texts.h"

#include <obs-module.h>

namespace miravo_obs {
namespace {

struct Kind {
  const char* start;  // how the plug-in's message begins
  const char* key;    // the locale files' key
};

const Kind kKinds[] = {
    {"错误码126", "Message.EngineMissing"},
    {"错误码127", "Message.RuntimeUnavailable"},
    {"错误码128", "Message.RuntimeNotStarted"},
    {"发生错误,设置失败", "Message.ConfigureFailed"},
};

}  // namespace

std::string TextForStreamer(const std::string& pluginText) {
  for (const Kind& kind : kKinds) {
    if (pluginText.rfind(kind.start, 0) != 0) continue;
    const char* text = obs_module_text(kind.key);
    std::string out = text && std::string(text) != kind.key ? text : "$1";
    const size_t at = out.find("$1");
    if (at != std::string::npos) out.replace(at, 2, pluginText);
    return out;
  }
  return pluginText;
}

}  // namespace miravo_obs

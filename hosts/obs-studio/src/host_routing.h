// Points the host layer at OBS: installs the libobs backend (host_libobs.h:
// GS, log lines to blog) with the module's message boxes (the streamer's,
// in OBS's language: user_texts.h, user_messages.h), turns the call record
// and stderr off, and fills the classic locale table from this module's
// locale files. The layer's allocator stays its own (malloc,
// counted). Unrouting flushes the log and removes the backend.
#pragma once

#include <string>

namespace miravo_obs {

// `obsLocale` as obs_get_locale() gives it ("en-US", "zh-CN", ...).
void RouteHostLayer(const std::string& dataFolder, const char* obsLocale);
void UnrouteHostLayer();

}  // namespace miravo_obs

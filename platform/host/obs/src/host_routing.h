// Points the host layer's outputs at OBS: log lines to blog (AppWarning
// lines as warnings), message boxes to the streamer (user_messages.h), GS
// at the capture backend, and the classic locale table at this module's
// locale files. The layer's allocator stays its own (malloc, counted).
#pragma once

#include <string>

namespace miravo_obs {

// `obsLocale` as obs_get_locale() gives it ("en-US", "zh-CN", ...).
void RouteHostLayer(const std::string& dataFolder, const char* obsLocale);
void UnrouteHostLayer();

}  // namespace miravo_obs

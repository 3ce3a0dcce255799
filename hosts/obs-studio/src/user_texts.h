// The plug-in's messages in OBS's language. The plug-in's texts are
// Chinese and fixed (the support group's number ends some); the module's
// locale files (data/locale/<locale>.ini) give each kind of message a text
// in which "$1" stands for the plug-in's own, so an English OBS shows an
// English explanation above the original and a Chinese one the original.
#pragma once

#include <string>

namespace miravo_obs {

// The text the streamer is shown for the plug-in's message `pluginText`
// (UTF-8); the message itself when it is of no kind the locale files know.
std::string TextForStreamer(const std::string& pluginText);

}  // namespace miravo_obs

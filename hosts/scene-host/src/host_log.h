// Lines of the scene host itself in the host log (UTF-8 in, printed with
// a "%s" format so no text is ever read as a format).
#pragma once

#include <string>

namespace scene_host {

void HostLog(const std::string& line);

}  // namespace scene_host

#include "host_log.h"

#include <obs_host.h>

namespace scene_host {

void HostLog(const std::string& line) {
  const obs_host::WideString text = obs_host::FromUtf8(line);
  Log(TEXT("%s"), text.c_str());
}

}  // namespace scene_host

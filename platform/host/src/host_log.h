// The host's own log lines (not the plug-in's Log calls): message boxes and
// the layer's complaints about bad arguments.
#pragma once

#include <string>

#include "obs_host.h"

namespace obs_host {
namespace detail {

// Writes one line to the log outputs, with repeat counting, unrecorded.
void WriteHostLine(const obs_host::WideString& line);
// printf-style, narrow: for the layer's own complaints.
void HostComplaint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace detail
}  // namespace obs_host

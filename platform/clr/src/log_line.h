// The layer's log: one line on standard error, prefixed "clr: ".
#pragma once

namespace clrlayer {

void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace clrlayer

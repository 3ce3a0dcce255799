#include "log_line.h"

#include <stdarg.h>
#include <stdio.h>

namespace clrlayer {

void LogLine(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  fprintf(stderr, "clr: %s\n", line);
}

}  // namespace clrlayer

// The host log: Log and AppWarning lines, written as UTF-8 to a file and/or
// stderr, one line per call. A line equal to the one before is counted
// instead of written, and the count goes out before the next different line,
// at FlushLog or at exit, so a warning raised on every frame cannot fill the
// disk. One mutex guards the outputs and the repeat state.
#include "host_log.h"

#include <stdarg.h>
#include <stdio.h>

#include <functional>
#include <mutex>
#include <string>

#include "call_record.h"
#include "file_access.h"
#include "obs_host.h"
#include "text_codec.h"
#include "wide_format.h"

namespace obs_host {
namespace {

struct LogState {
  std::mutex mutex;
  FILE* file = nullptr;
  bool toStderr = true;
  bool haveLast = false;
  std::string last;
  unsigned long long repeats = 0;
  std::string watch;
  bool watchSeen = false;
  std::function<void(const std::string&)> sink;
};

LogState& State() {
  static LogState* state = new LogState;  // never destroyed: used at exit
  return *state;
}

void WriteRaw(LogState& state, const std::string& line) {
  if (state.file) {
    fputs(line.c_str(), state.file);
    fputc('\n', state.file);
    fflush(state.file);
  }
  if (state.toStderr) {
    fputs(line.c_str(), stderr);
    fputc('\n', stderr);
  }
  if (state.sink) state.sink(line);
}

void WritePendingRepeats(LogState& state) {
  if (state.repeats == 0) return;
  WriteRaw(state, "(last line repeated " + std::to_string(state.repeats) + " more times)");
  state.repeats = 0;
}

void WriteLine(const obs_host::WideString& text) {
  std::string line = detail::Utf16ToUtf8(text.data(), text.size());
  // One call is one line: trailing line breaks go, inner ones become spaces.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.watch.empty() && line.find(state.watch) != std::string::npos) state.watchSeen = true;
  if (state.haveLast && line == state.last) {
    ++state.repeats;
    return;
  }
  WritePendingRepeats(state);
  WriteRaw(state, line);
  state.last = std::move(line);
  state.haveLast = true;
}

// Writes the pending count when the process ends normally.
struct ExitFlush {
  ~ExitFlush() { FlushLog(); }
} exitFlush;

}  // namespace

namespace detail {

void WriteHostLine(const obs_host::WideString& line) { WriteLine(line); }

void HostComplaint(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  WriteLine(FromUtf8(buffer));
}

}  // namespace detail

bool SetLogFile(const std::string& path) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  WritePendingRepeats(state);
  if (state.file) {
    fclose(state.file);
    state.file = nullptr;
  }
  state.haveLast = false;
  if (path.empty()) return true;
  state.file = detail::OpenUtf8File(path.c_str(), "a");
  return state.file != nullptr;
}

void SetLogToStderr(bool on) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.toStderr = on;
}

void SetLogSink(std::function<void(const std::string& utf8Line)> sink) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  WritePendingRepeats(state);
  state.sink = std::move(sink);
}

void SetLogWatch(const std::string& utf8Text) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.watch = utf8Text;
  state.watchSeen = false;
}

bool LogWatchSeen() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.watchSeen;
}

void FlushLog() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  WritePendingRepeats(state);
  if (state.file) fflush(state.file);
  if (state.toStderr) fflush(stderr);
}

obs_host::WideString FormatWide(CTSTR format, ...) {
  va_list args;
  va_start(args, format);
  obs_host::WideString text = detail::FormatWideV(format, args);
  va_end(args);
  return text;
}

}  // namespace obs_host

void Log(CTSTR format, ...) {
  va_list args;
  va_start(args, format);
  obs_host::WideString text = obs_host::detail::FormatWideV(format, args);
  va_end(args);
  obs_host::detail::RecordLogLine(text);
  obs_host::WriteLine(text);
}

void AppWarning(CTSTR format, ...) {
  va_list args;
  va_start(args, format);
  obs_host::WideString text = obs_host::detail::FormatWideV(format, args);
  va_end(args);
  obs_host::detail::RecordWarning(text);
  obs_host::WriteLine(TEXT("warning: ") + text);
}

// The engine's side of the window messages: WM_COPYDATA texts in UTF-16 or
// the ANSI code page, the encoding switches 1029/1030, log lines (code 200)
// and the trace of QUENDO_TRACE=1.
//
// A source's window takes messages only once the plug-in has its registry
// entry, which exists after "init:" has returned. Log lines are therefore
// kept, in order, until some window is ready, and go to the window of the
// source they are about when that one is ready.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quendo {

// Copy-data codes and messages the plug-in takes.
constexpr ULONG_PTR kCopyDataText = 1;
constexpr ULONG_PTR kCopyDataSetInt = 101;
constexpr ULONG_PTR kCopyDataSetString = 102;
constexpr ULONG_PTR kCopyDataSetColor = 103;
constexpr ULONG_PTR kCopyDataLog = 200;
constexpr ULONG_PTR kCopyDataRandomForeColor = 203;
constexpr UINT kMessageUseAnsi = WM_USER + 5;
constexpr UINT kMessageUseUtf16 = WM_USER + 6;

// The window of a source id: the layer maps the sign-extended id back to the
// window whose handle has it as its low 32 bits.
inline HWND WindowOfId(int32_t id) {
  return reinterpret_cast<HWND>(static_cast<LONG_PTR>(id));
}

class MessageChannel {
 public:
  // Text mode: true sends texts in the ANSI code page, false in UTF-16.
  void SetAsciiMode(bool on) { ascii_ = on; }
  bool AsciiMode() const { return ascii_; }
  void SetTrace(bool on) { trace_ = on; }
  bool Trace() const { return trace_; }

  // "init:" for `id` is being handled; its window is ready from the next
  // command on.
  void Announce(int32_t id);
  // A command arrives: windows announced before it are ready now, and the
  // lines that waited for one are sent.
  void BeginCommand();
  // Forgets every window and drops lines still waiting ("quit").
  void Reset();

  // A log line (code 200) about source `about` (or about none). It goes to
  // that source's window when ready, else to the window that became ready
  // last, else it waits for one.
  void Log(std::u16string line, std::optional<int32_t> about = std::nullopt);
  void LogUtf8(std::string_view line, std::optional<int32_t> about = std::nullopt);

  // A copy-data message with a text, preceded by its trace line.
  void SendText(int32_t id, ULONG_PTR code, std::u16string_view text);
  // Message 1029 or 1030, preceded by its trace line.
  void SendSwitch(int32_t id, UINT message);

 private:
  void SendCopyData(int32_t id, ULONG_PTR code, std::u16string_view text);

  std::atomic<bool> ascii_{false};
  std::atomic<bool> trace_{false};
  std::mutex mutex_;
  std::set<int32_t> announced_;
  std::set<int32_t> ready_;
  std::optional<int32_t> lastReady_;
  std::deque<std::u16string> pending_;
};

}  // namespace quendo

#include "message_channel.h"

#include <vector>

#include "utf_text.h"

namespace quendo {

namespace {

// Lines kept at most while no window is ready.
constexpr size_t kMaxPendingLines = 1000;

}  // namespace

void MessageChannel::Announce(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  announced_.insert(id);
}

void MessageChannel::BeginCommand() {
  std::vector<std::u16string> lines;
  int32_t target = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int32_t id : announced_) {
      ready_.insert(id);
      lastReady_ = id;
    }
    announced_.clear();
    if (!lastReady_ || pending_.empty()) return;
    target = *lastReady_;
    lines.assign(std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_.clear();
  }
  // Lines that waited for a window go out as soon as one can take them.
  for (const std::u16string& text : lines) SendCopyData(target, kCopyDataLog, text);
}

void MessageChannel::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  announced_.clear();
  ready_.clear();
  lastReady_.reset();
  pending_.clear();
}

void MessageChannel::Log(std::u16string line, std::optional<int32_t> about) {
  std::vector<std::u16string> lines;
  int32_t target = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (about && ready_.count(*about)) {
      target = *about;
    } else if (lastReady_) {
      target = *lastReady_;
    } else {
      if (pending_.size() >= kMaxPendingLines) pending_.pop_front();
      pending_.push_back(std::move(line));
      return;
    }
    lines.assign(std::make_move_iterator(pending_.begin()),
                 std::make_move_iterator(pending_.end()));
    pending_.clear();
    lines.push_back(std::move(line));
  }
  // Sent outside the lock: a send from another thread waits for the window's
  // thread, which may itself be about to log.
  for (const std::u16string& text : lines) SendCopyData(target, kCopyDataLog, text);
}

void MessageChannel::LogUtf8(std::string_view line, std::optional<int32_t> about) {
  Log(Utf8ToUtf16(line), about);
}

void MessageChannel::SendText(int32_t id, ULONG_PTR code, std::u16string_view text) {
  if (trace_) {
    std::u16string line = u"message " + DecimalText(static_cast<int64_t>(code)) + u": ";
    line.append(text);
    Log(std::move(line), id);
  }
  SendCopyData(id, code, text);
}

void MessageChannel::SendSwitch(int32_t id, UINT message) {
  if (trace_) Log(u"message " + DecimalText(message) + u": ", id);
  SendMessageW(WindowOfId(id), message, 0, 0);
  // The plug-in decodes by the flag this message has just set.
  SetAsciiMode(message == kMessageUseAnsi);
}

void MessageChannel::SendCopyData(int32_t id, ULONG_PTR code, std::u16string_view text) {
  COPYDATASTRUCT data;
  data.dwData = code;
  std::u16string wide(text);
  std::string narrow;
  if (ascii_) {
    // With its terminator: the length -1 counts it.
    int needed = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return;
    narrow.assign(static_cast<size_t>(needed), '\0');
    int written = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), needed,
                                      nullptr, nullptr);
    if (written <= 0) return;
    data.cbData = static_cast<DWORD>(written);
    data.lpData = narrow.data();
  } else {
    data.cbData = static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t));
    data.lpData = wide.data();
  }
  SendMessageW(WindowOfId(id), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

}  // namespace quendo

#include "engine_probe.h"

#include <code_point_encoding.h>

#include <mutex>
#include <utility>

namespace engine_probe {
namespace {

std::mutex& ProbeMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::u16string>& Recorded() {
  static std::vector<std::u16string> commands;
  return commands;
}

Handler& CurrentHandler() {
  static Handler handler;
  return handler;
}

}  // namespace

std::string ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // an unpaired surrogate
    }
    code_point_encoding::AppendUtf8(out, c);
  }
  return out;
}

std::vector<std::u16string> Commands() {
  std::lock_guard<std::mutex> lock(ProbeMutex());
  return Recorded();
}

std::vector<std::string> CommandsUtf8() {
  std::vector<std::string> out;
  for (const std::u16string& command : Commands()) out.push_back(ToUtf8(command));
  return out;
}

size_t CommandCount() {
  std::lock_guard<std::mutex> lock(ProbeMutex());
  return Recorded().size();
}

void Clear() {
  std::lock_guard<std::mutex> lock(ProbeMutex());
  Recorded().clear();
}

void SetHandler(Handler handler) {
  std::lock_guard<std::mutex> lock(ProbeMutex());
  CurrentHandler() = std::move(handler);
}

int Receive(const char16_t* command) {
  std::u16string text = command ? std::u16string(command) : std::u16string();
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(ProbeMutex());
    Recorded().push_back(text);
    handler = CurrentHandler();
  }
  return handler ? handler(text) : 0;
}

}  // namespace engine_probe

#include "engine_probe.h"

#include <code_point_decoding.h>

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

std::string ToUtf8(const std::u16string& text) { return code_point_decoding::Utf16ToUtf8(text); }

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

// GdiplusStartup / GdiplusShutdown: the host starts GDI+ for the whole
// process; every Gdip* call made while no start-up is active fails with
// GdiplusNotInitialized. Start-ups nest: each token ends one of them.
#include <gdiplus.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "layer_state.h"

namespace gdiplus_layer {
namespace {

std::mutex startupMutex;
std::set<ULONG_PTR> activeTokens;
ULONG_PTR nextToken = 1;
std::atomic<int> activeCount{0};

void WINAPI NotificationHook(ULONG_PTR* token) {
  if (token) *token = 0;
}
void WINAPI NotificationUnhook(ULONG_PTR) {}

}  // namespace

bool IsStarted() { return activeCount.load(std::memory_order_acquire) > 0; }

std::recursive_mutex& TextStackLock() {
  static std::recursive_mutex lock;
  return lock;
}

Counters& Count() {
  static Counters counters;
  return counters;
}

namespace {
std::atomic<bool> fastPaths{true};
}  // namespace

bool FastPathsEnabled() { return fastPaths.load(std::memory_order_relaxed); }
void SetFastPaths(bool on) { fastPaths.store(on, std::memory_order_relaxed); }

namespace {
std::string Formatted(const char* format, va_list args) {
  char line[1024];
  vsnprintf(line, sizeof line, format, args);
  return line;
}
}  // namespace

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = Formatted(format, args);
  va_end(args);
  fprintf(stderr, "gdiplus: %s\n", line.c_str());
}

void LogUnsupported(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = Formatted(format, args);
  va_end(args);
  static std::mutex mutex;
  static auto* said = new std::set<std::string>;
  {
    std::lock_guard<std::mutex> guard(mutex);
    // The kinds are few (formats, units); a bound all the same.
    if (said->size() >= 256 || !said->insert(line).second) return;
  }
  LogLine("%s: not implemented", line.c_str());
}

}  // namespace gdiplus_layer

using namespace Gdiplus;

namespace Gdiplus {

Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                                        GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1 && input->GdiplusVersion != 2) return UnsupportedGdiplusVersion;
  // Without the background thread the caller must run the hooks itself.
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (output) {
    output->NotificationHook = reinterpret_cast<void*>(&gdiplus_layer::NotificationHook);
    output->NotificationUnhook = reinterpret_cast<void*>(&gdiplus_layer::NotificationUnhook);
  }
  std::lock_guard<std::mutex> guard(gdiplus_layer::startupMutex);
  ULONG_PTR issued = gdiplus_layer::nextToken++;
  gdiplus_layer::activeTokens.insert(issued);
  gdiplus_layer::activeCount.store(static_cast<int>(gdiplus_layer::activeTokens.size()),
                                   std::memory_order_release);
  *token = issued;
  return Ok;
}

void WINAPI GdiplusShutdown(ULONG_PTR token) {
  std::lock_guard<std::mutex> guard(gdiplus_layer::startupMutex);
  if (gdiplus_layer::activeTokens.erase(token) == 0) {
    gdiplus_layer::LogLine("GdiplusShutdown: unknown token %lu ignored",
                           static_cast<unsigned long>(token));
    return;
  }
  gdiplus_layer::activeCount.store(static_cast<int>(gdiplus_layer::activeTokens.size()),
                                   std::memory_order_release);
}

}  // namespace Gdiplus

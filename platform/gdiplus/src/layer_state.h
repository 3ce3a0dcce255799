// Process-wide state of the graphics layer: whether the host has started
// GDI+, the one lock around the text stack, the observation counters and the
// layer's log line.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <gdiplus_layer.h>

namespace gdiplus_layer {

bool IsStarted();

// Pango, fontconfig and FreeType objects are shared by every graphics
// context in the process and are not safe to use from two threads at once:
// every call into them holds this lock. Recursive, because font resolution
// runs both on its own and inside layout building.
std::recursive_mutex& TextStackLock();

struct Counters {
  std::atomic<uint64_t> measureStringCalls{0}, drawStringCalls{0}, addPathStringCalls{0},
      drawPathCalls{0}, fillPathCalls{0}, fillRectangleCalls{0}, clearCalls{0},
      familyLookups{0}, layoutsBuilt{0}, layoutCacheHits{0}, surfacesFlushed{0},
      outlinesBuilt{0}, glyphOutlinesBuilt{0}, masksRasterised{0}, picturesReused{0};
  std::atomic<int64_t> liveGdiFonts{0}, liveDeviceContexts{0}, liveDibSections{0},
      liveFonts{0}, liveFontFamilies{0}, liveStringFormats{0}, liveGraphics{0},
      liveBitmaps{0}, liveBrushes{0}, livePens{0}, livePaths{0};
};
Counters& Count();

// Whether drawing may take the layer's fast paths (cached coverage masks,
// vector pixel conversion) or must take the plain Cairo path; on unless a
// test turns them off to compare the two.
bool FastPathsEnabled();
void SetFastPaths(bool on);

// One line on stderr, prefixed "gdiplus: ".
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// What a call asked that the layer does not support, said once per kind of
// case (each distinct line once per process), before the call returns
// NotImplemented: a host that retries every frame logs it only once.
void LogUnsupported(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gdiplus_layer

// Every Gdip* export starts with this.
#define GDIPLUS_REQUIRE_STARTED()                        \
  do {                                                   \
    if (!::gdiplus_layer::IsStarted())                   \
      return ::Gdiplus::GdiplusNotInitialized;           \
  } while (0)

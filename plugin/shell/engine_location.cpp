#include "shell/engine_location.h"

namespace {

// The longest path the platform has, in characters, with its terminator.
constexpr DWORD kLongestPath = 32768;

bool IsSeparator(WCHAR c) { return c == '\\' || c == '/'; }

// The length of `path` without its last component and the separator
// before it; 0 when there is none to take away.
UINT WithoutLastPart(const WCHAR* path, UINT length) {
  while (length > 0 && !IsSeparator(path[length - 1])) --length;
  while (length > 0 && IsSeparator(path[length - 1])) --length;
  return length;
}

String RelativeFallback(CTSTR why) {
  AppWarning(TEXT("LoadPlugin: %s; the engine is looked for relative to the current directory"),
             why);
  return String(MIRAVO_ENGINE_PATH);
}

}  // namespace

String ResolveEnginePath(HINSTANCE module) {
  if (module == nullptr) return RelativeFallback(TEXT("the plug-in's module handle is unknown"));
  WCHAR* buffer = static_cast<WCHAR*>(MainAllocator->Allocate(kLongestPath * sizeof(WCHAR)));
  if (buffer == nullptr) return RelativeFallback(TEXT("no memory for the plug-in's path"));
  const DWORD length = GetModuleFileNameW(module, buffer, kLongestPath);
  String path;
  if (length > 0 && length < kLongestPath) {
    // <base>\plugins\MiravoQuendo.dll -> <base>
    const UINT base = WithoutLastPart(buffer, WithoutLastPart(buffer, length));
    if (base > 0) {
      buffer[base] = 0;
      // The fixed path without its leading ".".
      path = String(buffer) + (MIRAVO_ENGINE_PATH + 1);
    }
  }
  MainAllocator->Free(buffer);
  if (path.IsEmpty()) return RelativeFallback(TEXT("the plug-in's own path is unknown"));
  return path;
}

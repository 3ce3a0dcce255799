#include "endpoints/endpoint_liveness.h"

#include "endpoints/message_window.h"

namespace {

const WCHAR kEndpointClass[] = MIRAVO_WINDOW_CLASS;
const int kEndpointClassLength = sizeof(kEndpointClass) / sizeof(kEndpointClass[0]) - 1;

// Class names are told apart without regard to ASCII case.
WCHAR FoldAscii(WCHAR c) { return c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c - 'A' + 'a') : c; }

bool IsEndpointClassName(const WCHAR* name, int length) {
  if (length != kEndpointClassLength) return false;
  for (int i = 0; i < length; ++i)
    if (FoldAscii(name[i]) != FoldAscii(kEndpointClass[i])) return false;
  return true;
}

}  // namespace

bool IsEndpointWindow(HWND window) {
  if (!window || !IsWindow(window)) return false;
  DWORD process = 0;
  if (GetWindowThreadProcessId(window, &process) == 0 || process != GetCurrentProcessId())
    return false;
  // One more than the endpoint class needs, so a longer name shows as longer.
  WCHAR name[kEndpointClassLength + 2];
  const int length = GetClassNameW(window, name, kEndpointClassLength + 2);
  return IsEndpointClassName(name, length);
}

bool IsLiveEndpoint(const InstanceEntry& entry) {
  return IsEndpointWindow(entry.window) && FindByWindow(entry.window) == &entry;
}

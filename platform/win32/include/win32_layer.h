// Controls and observations of the windowing layer for tests and the
// headless host. Not part of the platform's API: the plug-in never includes
// this header.
#pragma once

#include <windows.h>

extern "C" {

// The value the next created window gets as its handle (0: the layer picks).
// A chosen value that is already in use or was used before makes that
// creation fail, as handles are never reused.
WIN32_LAYER_API void Win32Layer_SetNextWindowHandle(uintptr_t value);
// Makes the next n calls of CreateWindowExW fail (return null).
WIN32_LAYER_API void Win32Layer_FailWindowCreation(int count);
// GetModuleHandleW(NULL) returns null while set.
WIN32_LAYER_API void Win32Layer_SetNoExecutableModule(BOOL on);
// The ANSI code page of CP_ACP (936 at start).
WIN32_LAYER_API void Win32Layer_SetAnsiCodePage(UINT codePage);
// Number of live windows, in all threads.
WIN32_LAYER_API int Win32Layer_LiveWindowCount(void);
// Number of messages the layer has delivered to window procedures.
WIN32_LAYER_API uint64_t Win32Layer_DeliveredMessageCount(void);
// How often `message` has reached the procedure of the window with exactly
// this handle, by any path (send, dispatch, creation, destruction); still
// answers after the window is gone, as handles are never reused.
WIN32_LAYER_API uint64_t Win32Layer_MessageCountFor(HWND window, UINT message);
// Number of messages sent to the window from other threads that wait for
// its owner thread to take them (not yet started); -1 for no window.
WIN32_LAYER_API int Win32Layer_PendingSendCount(HWND window);
// The window a 32-bit source id names: the live window whose handle, cut to
// its low 32 bits and sign-extended, gives the same value as the id; null
// when there is none.
WIN32_LAYER_API HWND Win32Layer_WindowFromId(int32_t id);

}  // extern "C"

// The hidden message window of an endpoint, and the procedure that turns the
// engine's messages into texts, settings, log lines and encoding switches.
#pragma once

#include "host/OBSApi.h"

#define MIRAVO_WINDOW_CLASS TEXT("MiravoQuendo Message-Only-Window")

// Inbound message numbers and WM_COPYDATA codes.
enum : UINT {
  MessageUseAnsi = WM_USER + 5,
  MessageUseUtf16 = WM_USER + 6,
};
enum : ULONG_PTR {
  CopyDataText = 1,
  CopyDataSetInt = 101,
  CopyDataSetString = 102,
  CopyDataSetColor = 103,
  CopyDataLog = 200,
  CopyDataRandomForeColor = 203,
};

// Registers the class (ignoring a failure because it exists), creates the
// window, and announces it with "setPlatform:1" and "init:" + id. Returns the
// window or null. Must be called without PluginLock() held.
HWND CreateMessageWindow();

// Takes PluginLock() itself around its registry and settings accesses, so
// nothing may send to an endpoint window while holding it.
LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Destroys every window of the endpoint class in this process and
// unregisters the class, so no message reaches the procedure once the module
// is gone. Called by UnloadPlugin, without PluginLock() held. Windows of the
// calling thread are destroyed; a window of another thread is sent
// WM_CLOSE, and when its thread does not answer within 200 ms its procedure
// becomes DefWindowProcW instead. Such a window keeps the class registered
// with this procedure, so the module is then pinned: it stays mapped until
// the process ends. The registry's entries stay.
void DestroyMessageWindows();

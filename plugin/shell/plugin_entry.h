// The module's entry points: the four exports the host calls, and the
// loader's process attach/detach notification.
#pragma once

#include "host/OBSApi.h"

// Checks for the engine, starts the runtime and registers the source class.
// False when the runtime could not be had (message 127 or 128 was shown).
extern "C" __declspec(dllexport) bool LoadPlugin();
// Sends "quit", stops and releases the runtime, and takes down the
// endpoint windows.
extern "C" __declspec(dllexport) void UnloadPlugin();
extern "C" __declspec(dllexport) CTSTR GetPluginName();
// The same routine as GetPluginName, aliased when the module is linked
// (a .def line on Windows, --defsym here), so both give one pointer.
extern "C" __declspec(dllexport) CTSTR GetPluginDescription();

// Stores the instance handle on process attach; always succeeds.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

// The one lock of the plug-in.
//
// The host may run the scene calls and the window procedure on one thread
// and the frame calls on another. Every registry operation, every read or
// write of a settings element, and currentText, textureDirty and usingAscii
// are touched only while holding it. It is never held while a command goes
// to the engine, while drawing, or while a message box is open, so it
// cannot deadlock against a window message sent from the engine.
#pragma once

#include <mutex>

std::mutex& PluginLock();

using PluginGuard = std::lock_guard<std::mutex>;

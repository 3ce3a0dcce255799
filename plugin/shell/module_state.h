// Module-wide state of the plug-in: what the entry points, the sources and
// the message windows share. One copy per loaded module.
#pragma once

#include <metahost.h>

#include <mutex>

#include "host/OBSApi.h"

// This module's own instance handle, stored on process attach.
extern HINSTANCE moduleInstance;

// The hosted runtime's interfaces: the meta-host is made while the module
// is mapped, the other two by LoadPlugin; UnloadPlugin releases all three.
// runtimeHost present is the one test of whether the engine can be reached.
extern ICLRMetaHost* metaHost;
extern ICLRRuntimeInfo* runtimeInfo;
extern ICLRRuntimeHost* runtimeHost;

// The hint shown until a comment arrives, and the text the base size is
// measured on. Set while the module is mapped and never changed.
extern String defaultHint;

// What the sources' frames, the configure flow and the window procedure
// read and write from the host's threads. The fields after `lock` are
// touched only while holding it.
struct ModuleState {
  explicit ModuleState(const String& hint) : currentText(hint) {}

  // The one lock of the plug-in. The host may run the scene calls and the
  // window procedure on one thread and the frame calls on another. Every
  // registry operation, every read or write of a settings element, and the
  // fields below are touched only while holding it. It is never held while
  // a command goes to the engine, while drawing, or while a message box is
  // open, so it cannot deadlock against a window message that the engine
  // sends from inside a command.
  std::mutex lock;

  // The text being drawn: one for all sources, not one each. A source's
  // frame puts its entry's text here (spaces cut at both ends) or, while the
  // entry's text is empty, the text it last drew itself (the hint before
  // any); a source without an entry draws whatever is here when its frame
  // comes: the hint until any comment has arrived, later what another
  // source's frame left. Starts as a copy of defaultHint.
  String currentText;

  // The texture must be redrawn on this frame. 1 when the module is loaded,
  // so the first frame of any source draws once, entry or not. A source with
  // an entry sets it from the entry's textChanged (which stays 1, so such a
  // source draws every frame); a source without one leaves it as it is; the
  // frame that draws clears it.
  unsigned char textureDirty = 1;

  // The encoding of the text that WM_COPYDATA code 1 carries, for every
  // window at once: 1 is the ANSI code page, any other value UTF-16.
  // Messages 1029 and 1030 set it, and so does every settings command, from
  // the source's "usingASCII".
  int usingAscii = 0;
};

extern ModuleState moduleState;

// moduleState.lock, for the callers that only lock.
std::mutex& PluginLock();

using PluginGuard = std::lock_guard<std::mutex>;

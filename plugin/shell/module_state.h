// Module-wide state of the plug-in, shared by the entry points, the sources
// and the message windows.
#pragma once

#include <metahost.h>

#include "host/OBSApi.h"

extern HINSTANCE moduleInstance;

extern ICLRMetaHost* metaHost;
extern ICLRRuntimeInfo* runtimeInfo;
extern ICLRRuntimeHost* runtimeHost;

// The engine's path, resolved by LoadPlugin (shell/engine_location.h).
extern String enginePath;

// The hint shown until a comment arrives, and the text being drawn.
extern String defaultHint;
extern String currentText;

// 1: inbound text is in the ANSI code page; any other value: UTF-16.
extern int usingAscii;
// The texture must be redrawn.
extern unsigned char textureDirty;

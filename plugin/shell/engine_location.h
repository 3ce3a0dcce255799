// Where the managed engine lives and how it is entered.
//
// The engine sits at the fixed relative path
// ".\plugins\MiravoQuendo\Quendo.dll" from the host's folder. The classic
// host runs in its own folder, so its current directory would do; other
// hosts run elsewhere (OBS Studio for Windows in bin\64bit). So the path is
// resolved against the folder above the plug-in module's own folder: in the
// classic layout (<host>\plugins\MiravoQuendo.dll) that is the host's
// folder, the same file the current directory gives the classic host.
#pragma once

#include <windows.h>

#include "host/OBSApi.h"

#define MIRAVO_ENGINE_PATH TEXT(".\\plugins\\MiravoQuendo\\Quendo.dll")
#define MIRAVO_ENGINE_TYPE TEXT("Quendo.Quendo")
#define MIRAVO_ENGINE_METHOD TEXT("Command")
#define MIRAVO_RUNTIME_VERSION TEXT("v4.0.30319")

// The engine's path for `module` (the plug-in's instance handle): absolute,
// from the module's file name. When the module's file name cannot be had
// (no handle, or the system does not know it), the relative path itself,
// with a log line: the current directory is then all there is to go by.
String ResolveEnginePath(HINSTANCE module);

// Where the managed engine lives and how it is entered. Paths are relative
// to the host process's current directory, which is the host's own folder.
#pragma once

#include <windows.h>

#define MIRAVO_ENGINE_PATH_ANSI ".\\plugins\\MiravoQuendo\\Quendo.dll"
#define MIRAVO_ENGINE_PATH TEXT(".\\plugins\\MiravoQuendo\\Quendo.dll")
#define MIRAVO_ENGINE_TYPE TEXT("Quendo.Quendo")
#define MIRAVO_ENGINE_METHOD TEXT("Command")
#define MIRAVO_RUNTIME_VERSION TEXT("v4.0.30319")

// The command channel to the managed engine.
#pragma once

#include "host/OBSApi.h"

// Runs the engine's Command with `command` and returns its integer; 0 when
// there is no runtime or the runtime could not run it. When `runtimeStatus`
// is given it receives the runtime's HRESULT (E_FAIL when there is no
// runtime), so a caller can tell "the engine returned 0" from "nothing ran".
int SendCommand(const String& command, HRESULT* runtimeStatus = nullptr);

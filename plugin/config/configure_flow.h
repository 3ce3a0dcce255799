// Configuring a source through the engine's settings form.
#pragma once

#include "host/OBSApi.h"

// The configure callback: true when the engine applied the settings and
// "cx"/"cy" were written. `creating` is not looked at.
bool STDCALL ConfigureTextSource(XElement* element, bool creating);

// Measuring a source's base size from the hint text.
#pragma once

#include "host/OBSApi.h"

// Measures defaultHint in the font the settings name and writes
// "baseSizeCX"/"baseSizeCY"; shows the font-not-found message instead when
// the font cannot be made. Takes PluginLock() itself for the settings; the
// caller must not hold it.
void MeasureBaseSize(XElement* data);

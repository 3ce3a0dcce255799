// Sending a source's settings to the engine.
#pragma once

#include "host/OBSApi.h"

// Reads the settings of `element`, stores "usingASCII" in usingAscii and,
// with a runtime, sends "ASCII" (when it is 1) and the "Set:" payload.
// Takes PluginLock() itself for the reads; the caller must not hold it.
void SendSettingsCommand(XElement* element, HWND window);

// The "Set:" payload for `element` and source id text `id` (no command sent).
// The caller holds PluginLock().
String BuildSettingsPayload(XElement* element, const String& id);

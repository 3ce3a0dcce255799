// Sending a source's settings to the engine.
#pragma once

#include "host/OBSApi.h"

struct InstanceEntry;

// Reads the settings of `element`, stores "usingASCII" in usingAscii and,
// with a runtime, sends "ASCII" (when it is 1) and the "Set:" payload.
// Takes PluginLock() itself for the reads; the caller must not hold it.
void SendSettingsCommand(XElement* element, HWND window);

// The "Set:" payload for `element` and source id text `id` (no command sent).
// The caller holds PluginLock().
String BuildSettingsPayload(XElement* element, const String& id);

// Records that the engine holds the entry's settings as they are now: it
// was just sent them, or it wrote them itself through settings messages.
// The caller holds PluginLock().
void NoteEngineSettings(InstanceEntry& entry);
// Whether the entry's settings are no longer those the engine holds: the
// host changed them (a host that replaces a source's settings wholesale).
// The caller holds PluginLock().
bool EngineSettingsDiffer(const InstanceEntry& entry);

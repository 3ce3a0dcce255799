// The "Set:" command: a source's settings as one text for the engine.
#include "config/settings_command.h"

#include "config/settings_schema.h"
#include "endpoints/instance_registry.h"
#include "shell/command_channel.h"
#include "shell/module_state.h"

String BuildSettingsPayload(XElement* element, const String& id) {
  String payload(TEXT("Set:"));
  payload << id;
  for (const SettingsPayloadField& field : kSettingsPayloadFields) {
    payload << kSettingsSeparator;
    if (field.kind == SettingsPayloadField::kInteger) {
      payload << element->GetInt(field.key, field.integerDefault);
    } else {
      // Texts go in as stored: a text holding the separator is the engine's
      // matter.
      CTSTR text = element->GetString(field.key, field.textDefault);
      if (text) payload << text;
    }
  }
  return payload;
}

namespace {

int AsciiSetting(XElement* element) {
  return element->GetInt(settings_key::kUsingASCII, command_default::kUsingASCII);
}

}  // namespace

void NoteEngineSettings(InstanceEntry& entry) {
  if (!entry.data) return;
  entry.engineSettings = BuildSettingsPayload(entry.data, SourceIdText(entry.window));
  entry.engineAscii = AsciiSetting(entry.data);
}

bool EngineSettingsDiffer(const InstanceEntry& entry) {
  if (!entry.data) return false;
  return AsciiSetting(entry.data) != entry.engineAscii ||
         !(BuildSettingsPayload(entry.data, SourceIdText(entry.window)) == entry.engineSettings);
}

void SendSettingsCommand(XElement* element, HWND window) {
  if (!element) return;

  int ascii;
  String payload;
  {
    PluginGuard guard(PluginLock());
    ascii = AsciiSetting(element);
    moduleState.usingAscii = ascii;
    payload = BuildSettingsPayload(element, SourceIdText(window));
    InstanceEntry* entry = FindByWindow(window);
    if (runtimeHost && entry && entry->data == element) {
      entry->engineSettings = payload;
      entry->engineAscii = ascii;
    }
  }

  if (!runtimeHost) return;
  if (ascii == 1) SendCommand(String(TEXT("ASCII")));
  SendCommand(payload);
}

#include "config/configure_flow.h"

#include "config/settings_command.h"
#include "config/settings_schema.h"
#include "endpoints/instance_registry.h"
#include "shell/command_channel.h"
#include "shell/module_state.h"
#include "source/base_size.h"
#include "source/endpoint_binding.h"
#include "source/operation_guard.h"

namespace {

constexpr CTSTR kOperation = TEXT("ConfigureTextSource");

// What the engine's settings form ended with.
enum class FormOutcome { kApplied, kCancelled, kFailed };

FormOutcome ShowEngineForm(XElement* settings) {
  const EndpointBinding binding = BindEndpoint(settings, kOperation);
  // Without an endpoint the form's settings could reach nobody.
  if (!binding.registered) return FormOutcome::kFailed;
  SendSettingsCommand(settings, binding.window);

  String command(TEXT("ShowForm:"));
  command << SourceId(binding.window);
  HRESULT status = E_FAIL;
  const int result = SendCommand(command, &status);
  // A runtime that could not run the command showed no form: that is no
  // "applied", whatever the preset result says.
  if (FAILED(status)) return FormOutcome::kFailed;
  if (result == 0) return FormOutcome::kApplied;
  if (result == 1) return FormOutcome::kCancelled;
  return FormOutcome::kFailed;
}

// Writes the measured size as the source's size. A measurement that could
// not make the font writes no base size; with none stored, a size of 0 would
// make the source vanish, so no size is written.
void ApplyMeasuredSize(XElement* element, XElement* settings) {
  PluginGuard guard(PluginLock());
  if (!settings->HasItem(settings_key::kBaseSizeCX) || !settings->HasItem(settings_key::kBaseSizeCY))
    return;
  element->SetFloat(settings_key::kCx,
                    settings->GetFloat(settings_key::kBaseSizeCX, configure_default::kBaseSizeCX));
  element->SetFloat(settings_key::kCy,
                    settings->GetFloat(settings_key::kBaseSizeCY, configure_default::kBaseSizeCY));
}

}  // namespace

bool STDCALL ConfigureTextSource(XElement* element, bool) {
  if (!element) {
    AppWarning(TEXT("ConfigureTextSource: NULL element"));
    return false;
  }

  bool applied = false;
  const bool ran = RunGuarded(kOperation, [&] {
    XElement* settings;
    {
      PluginGuard guard(PluginLock());
      settings = element->GetElement(settings_key::kData);
      if (!settings) settings = element->CreateElement(settings_key::kData);
    }
    if (!runtimeHost || !settings) return;

    switch (ShowEngineForm(settings)) {
      case FormOutcome::kApplied:
        MeasureBaseSize(settings);
        ApplyMeasuredSize(element, settings);
        applied = true;
        break;
      case FormOutcome::kCancelled:
        break;
      case FormOutcome::kFailed:
        OBSMessageBox(nullptr, TEXT("发生错误,设置失败，请检查插件文件是否损坏"), nullptr, 0);
        break;
    }
  });
  return ran && applied;
}

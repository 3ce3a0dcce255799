// Sits between the loader glue and DllMain in the probe module and notes
// the module's state at the moment of the attach notification.
#include "attach_probe.h"

#include "shell/module_state.h"
#include "shell/plugin_entry.h"

namespace {
AttachObservation observation;
}

extern "C" BOOL WINAPI ObservedDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    ++observation.attachCalls;
    observation.attachInstance = instance;
    observation.metaHostCreated = metaHost != nullptr;
    observation.textsBuilt =
        defaultHint.Array() != nullptr && moduleState.currentText == defaultHint;
    observation.instanceUnsetBefore = moduleInstance == nullptr;
  } else if (reason == DLL_PROCESS_DETACH) {
    ++observation.detachCalls;
  }
  const BOOL result = DllMain(instance, reason, reserved);
  if (reason == DLL_PROCESS_ATTACH) {
    observation.attachResult = result;
    observation.storedInstance = moduleInstance;
  }
  return result;
}

extern "C" __attribute__((visibility("default"))) const AttachObservation* AttachProbe_Observation() {
  return &observation;
}

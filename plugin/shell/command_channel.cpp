#include "shell/command_channel.h"

#include "shell/engine_location.h"
#include "shell/module_state.h"

int SendCommand(const String& command, HRESULT* runtimeStatus) {
  ICLRRuntimeHost* host = runtimeHost;
  if (host == nullptr) {
    if (runtimeStatus) *runtimeStatus = E_FAIL;
    return 0;
  }
  DWORD result = 0;
  CTSTR text = command.Array() ? command.Array() : TEXT("");
  CTSTR path = enginePath.IsEmpty() ? MIRAVO_ENGINE_PATH : enginePath.Array();
  const HRESULT status = host->ExecuteInDefaultAppDomain(path, MIRAVO_ENGINE_TYPE,
                                                         MIRAVO_ENGINE_METHOD, text, &result);
  if (runtimeStatus) *runtimeStatus = status;
  return static_cast<int>(result);
}

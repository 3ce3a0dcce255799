#include "shell/plugin_entry.h"

#include <clr_guard.h>

#include "config/configure_flow.h"
#include "endpoints/message_window.h"
#include "shell/command_channel.h"
#include "shell/engine_location.h"
#include "shell/module_state.h"
#include "shell/startup_messages.h"
#include "source/danmu_source.h"

namespace {

const WCHAR kPluginName[] = TEXT("Miravo随机弹幕显示插件");
const WCHAR kSourceClassName[] = TEXT("Miravo随机弹幕");

// Puts `fresh` (which carries a reference of its own) into `slot`, first
// dropping the reference a previous LoadPlugin left there, so a retried
// load does not leak it; the runtime may hand out the same object again.
template <typename Interface>
void Hold(Interface*& slot, Interface* fresh) {
  if (slot != nullptr) slot->Release();
  slot = fresh;
}

struct RuntimeStart {
  bool failed = false;
  StartupFailure failure = RuntimeNotObtained;
};

// Getting and starting the runtime: the one guarded section. The statuses
// of GetInterface and Start are not looked at; a runtime host that is there
// counts as started.
void StartRuntime(void* context) {
  RuntimeStart& start = *static_cast<RuntimeStart*>(context);
  if (metaHost == nullptr) {
    start.failed = true;
    start.failure = RuntimeNotObtained;
    return;
  }
  ICLRRuntimeInfo* info = nullptr;
  const HRESULT status =
      metaHost->GetRuntime(MIRAVO_RUNTIME_VERSION, IID_ICLRRuntimeInfo, reinterpret_cast<LPVOID*>(&info));
  if (FAILED(status)) {
    if (info) info->Release();
    start.failed = true;
    start.failure = RuntimeUnavailable;
    return;
  }
  Hold(runtimeInfo, info);
  if (runtimeInfo == nullptr) {
    start.failed = true;
    start.failure = RuntimeNotObtained;
    return;
  }
  ICLRRuntimeHost* host = nullptr;
  runtimeInfo->GetInterface(CLSID_CLRRuntimeHost, IID_ICLRRuntimeHost,
                            reinterpret_cast<LPVOID*>(&host));
  Hold(runtimeHost, host);
  if (runtimeHost == nullptr) {
    start.failed = true;
    start.failure = RuntimeNotObtained;
    return;
  }
  runtimeHost->Start();
}

}  // namespace

extern "C" bool LoadPlugin() {
  // The wide path: the folder it lies in may have characters the ANSI code
  // page lacks, which an 8-bit test would turn into a false message 126.
  enginePath = ResolveEnginePath(moduleInstance);
  if (GetFileAttributesW(enginePath.Array()) == INVALID_FILE_ATTRIBUTES)
    ShowStartupMessage(EngineMissing);

  RuntimeStart start;
  if (!RunGuardedSection(StartRuntime, &start)) {
    start.failed = true;
    start.failure = RuntimeNotObtained;
  }
  if (start.failed) {
    ShowStartupMessage(start.failure);
    return false;
  }

  InitColorControl(moduleInstance);
  API->RegisterSourceClass(kPluginName, kSourceClassName, CreateDanmuSource, ConfigureTextSource);
  return true;
}

extern "C" void UnloadPlugin() {
  if (runtimeHost != nullptr) {
    SendCommand(String(TEXT("quit")));
    runtimeHost->Stop();
  }
  if (runtimeInfo != nullptr) {
    runtimeInfo->Release();
    runtimeInfo = nullptr;
  }
  if (runtimeHost != nullptr) {
    runtimeHost->Release();
    runtimeHost = nullptr;
  }
  if (metaHost != nullptr) {
    metaHost->Release();
    metaHost = nullptr;
  }
  // Nothing may reach MessageWindowProc once the module can be unmapped.
  DestroyMessageWindows();
}

extern "C" CTSTR GetPluginName() { return kPluginName; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
  return TRUE;
}

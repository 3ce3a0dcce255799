#include "clr_state.h"

#include "managed_runtime.h"

#include <stdexcept>

namespace clrlayer {

LayerState& State() {
  static LayerState state;
  return state;
}

void RaiseFaultAt(ClrFaultPoint point) {
  if (State().faultPoint.load() == point)
    throw std::runtime_error("simulated access violation inside the runtime");
}

}  // namespace clrlayer

using clrlayer::State;

extern "C" {

CLR_LAYER_API void ClrLayer_FailMetaHostCreation(BOOL on) { State().failMetaHostCreation = on != 0; }
CLR_LAYER_API void ClrLayer_SetRuntimeUnavailable(BOOL on) { State().runtimeUnavailable = on != 0; }
CLR_LAYER_API void ClrLayer_SetRuntimeHostUnavailable(BOOL on) {
  State().runtimeHostUnavailable = on != 0;
}
CLR_LAYER_API void ClrLayer_FailStart(BOOL on) { State().failStart = on != 0; }
CLR_LAYER_API void ClrLayer_RaiseFaultIn(ClrFaultPoint point) { State().faultPoint = point; }

CLR_LAYER_API void ClrLayer_SetManagedBackend(const char* fileName) {
  clrlayer::SetManagedBackendFile(fileName);
}

CLR_LAYER_API void ClrLayer_Reset(void) {
  clrlayer::SetManagedBackendFile(nullptr);
  clrlayer::LayerState& state = State();
  state.failMetaHostCreation = false;
  state.runtimeUnavailable = false;
  state.runtimeHostUnavailable = false;
  state.failStart = false;
  state.faultPoint = ClrFaultNone;
  state.metaHostsCreated = 0;
  state.startCalls = 0;
  state.stopCalls = 0;
  state.executeCalls = 0;
}

CLR_LAYER_API int ClrLayer_LiveObjectCount(void) { return State().liveObjects.load(); }
CLR_LAYER_API int ClrLayer_MetaHostsCreated(void) { return State().metaHostsCreated.load(); }
CLR_LAYER_API int ClrLayer_StartCalls(void) { return State().startCalls.load(); }
CLR_LAYER_API int ClrLayer_StopCalls(void) { return State().stopCalls.load(); }
CLR_LAYER_API int ClrLayer_ExecuteCalls(void) { return State().executeCalls.load(); }
CLR_LAYER_API int ClrLayer_LoadedModuleCount(void) { return State().loadedModules.load(); }

}  // extern "C"

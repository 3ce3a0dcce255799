// Controls and observations of the hosted-runtime layer, for tests and the
// headless host. Not part of the platform's API: the plug-in never includes
// this header.
//
// The controls are process-wide and take effect at the next call that
// consults them; ClrLayer_Reset() turns them all off and zeroes the counters
// (live objects are counted, not reset).
#pragma once

#include <metahost.h>

// Status codes the layer answers with.
#ifndef E_NOTIMPL
#define E_NOTIMPL ((HRESULT)0x80004001L)
#endif
#define CLR_E_SHIM_RUNTIME ((HRESULT)0x80131700L)       // requested runtime not installed
#define HOST_E_CLRNOTAVAILABLE ((HRESULT)0x80131022L)   // runtime not started, or stopped
#define COR_E_FILENOTFOUND ((HRESULT)0x80070002L)       // assembly file missing
#define COR_E_BADIMAGEFORMAT ((HRESULT)0x8007000BL)     // the file is not a loadable module
#define COR_E_TYPELOAD ((HRESULT)0x80131522L)           // type not found
#define COR_E_MISSINGMETHOD ((HRESULT)0x80131513L)      // method not found, or of another signature
#define COR_E_TARGETINVOCATION ((HRESULT)0x80131604L)   // a native method threw

// Where a simulated fault (a C++ exception standing in for a structured
// exception) is raised.
enum ClrFaultPoint {
  ClrFaultNone = 0,
  ClrFaultInGetRuntime = 1,
  ClrFaultInGetInterface = 2,
  ClrFaultInStart = 3,
};

extern "C" {

// CLRCreateInstance fails (E_FAIL, object left null) while set.
CLR_LAYER_API void ClrLayer_FailMetaHostCreation(BOOL on);
// GetRuntime answers CLR_E_SHIM_RUNTIME for every version while set.
CLR_LAYER_API void ClrLayer_SetRuntimeUnavailable(BOOL on);
// GetInterface for the runtime host gives null (E_NOINTERFACE) while set.
CLR_LAYER_API void ClrLayer_SetRuntimeHostUnavailable(BOOL on);
// Start reports E_FAIL and leaves the runtime not started while set.
CLR_LAYER_API void ClrLayer_FailStart(BOOL on);
// The given call throws (once per call) while set.
CLR_LAYER_API void ClrLayer_RaiseFaultIn(ClrFaultPoint point);
// The managed backend is taken from this file in the layer's folder instead
// of libclr_mono.so (null: the default again), so a test can make the
// runtime's start fail. Consulted only at the first managed call.
CLR_LAYER_API void ClrLayer_SetManagedBackend(const char* fileName);
CLR_LAYER_API void ClrLayer_Reset(void);

// Meta-hosts, runtime infos and runtime hosts not yet released to 0.
CLR_LAYER_API int ClrLayer_LiveObjectCount(void);
CLR_LAYER_API int ClrLayer_MetaHostsCreated(void);
CLR_LAYER_API int ClrLayer_StartCalls(void);
CLR_LAYER_API int ClrLayer_StopCalls(void);
CLR_LAYER_API int ClrLayer_ExecuteCalls(void);
// Modules loaded by runtime hosts and not yet closed.
CLR_LAYER_API int ClrLayer_LoadedModuleCount(void);

}  // extern "C"

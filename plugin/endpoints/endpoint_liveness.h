// Whether an endpoint still has its window. A window that merely exists
// under the entry's handle proves nothing: anyone can send WM_DESTROY to a
// live window, and the platform reuses the handles of destroyed ones.
#pragma once

#include "endpoints/instance_registry.h"

// Whether `window` exists as a window of the endpoint class owned by this
// process.
bool IsEndpointWindow(HWND window);

// Whether the entry's window still exists as this entry's: an endpoint
// window whose registry lookup by window gives this same entry. Call with
// PluginLock() held.
bool IsLiveEndpoint(const InstanceEntry& entry);

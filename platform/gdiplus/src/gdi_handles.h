// GDI handles the layer hands out: font handles, memory device contexts and
// DIB sections. Every handle is registered while alive, so calls given a
// stale or foreign handle fail instead of touching memory.
#pragma once

#include <wingdi.h>

namespace gdiplus_layer {

bool IsLiveDeviceContext(HDC dc);

}  // namespace gdiplus_layer

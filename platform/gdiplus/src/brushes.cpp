// Brushes: solid colours only.
#include <gdiplus.h>

#include <new>

#include "layer_state.h"
#include "objects.h"

using namespace Gdiplus;
using namespace gdiplus_layer;

namespace Gdiplus {
namespace DllExports {

GpStatus WINGDIPAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  GDIPLUS_REQUIRE_STARTED();
  if (!brush) return InvalidParameter;
  auto* b = new (std::nothrow) SolidFill;
  if (!b) return OutOfMemory;
  b->color = color;
  Count().liveBrushes++;
  *brush = b;
  return Ok;
}

GpStatus WINGDIPAPI GdipDeleteBrush(GpBrush* brush) {
  GDIPLUS_REQUIRE_STARTED();
  SolidFill* b = As<SolidFill>(static_cast<GpSolidFill*>(brush));
  if (!b) return InvalidParameter;
  delete b;
  Count().liveBrushes--;
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

// Pens: a colour, a width in world units (the layer's world is the pixel
// grid) and a line join. Dash styles, caps and compound pens are left out.
#include <gdiplus.h>

#include <cmath>
#include <new>

#include "layer_state.h"
#include "objects.h"

using namespace Gdiplus;
using namespace gdiplus_layer;

namespace Gdiplus {
namespace DllExports {

GpStatus WINGDIPAPI GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen) {
  GDIPLUS_REQUIRE_STARTED();
  if (!pen || !std::isfinite(width) || width < 0) return InvalidParameter;
  // World, display and pixel units coincide here; physical units would need
  // a resolution the layer does not model.
  if (unit != UnitWorld && unit != UnitPixel && unit != UnitDisplay) {
    if (unit < UnitWorld || unit > UnitMillimeter) return InvalidParameter;
    LogUnsupported("GdipCreatePen1: pen width in unit %d (only world, display and pixel units)",
                   static_cast<int>(unit));
    return NotImplemented;
  }
  auto* p = new (std::nothrow) Pen;
  if (!p) return OutOfMemory;
  p->color = color;
  // Wider than any surface is as wide as needed.
  p->width = width > 65536.0f ? 65536.0f : width;
  Count().livePens++;
  *pen = p;
  return Ok;
}

GpStatus WINGDIPAPI GdipSetPenLineJoin(GpPen* pen, GpLineJoin lineJoin) {
  GDIPLUS_REQUIRE_STARTED();
  Pen* p = As<Pen>(pen);
  if (!p || lineJoin < LineJoinMiter || lineJoin > LineJoinMiterClipped) return InvalidParameter;
  p->join = lineJoin;
  return Ok;
}

GpStatus WINGDIPAPI GdipDeletePen(GpPen* pen) {
  GDIPLUS_REQUIRE_STARTED();
  Pen* p = As<Pen>(pen);
  if (!p) return InvalidParameter;
  delete p;
  Count().livePens--;
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

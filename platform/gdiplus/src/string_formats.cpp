// String formats: flags and trimming. The generic typographic format is one
// shared object that deleting leaves alone. Alignment, tab stops and digit
// substitution are left out; text always starts at the layout rectangle's
// top-left corner. Trimming is stored; text is never trimmed, as the layer
// draws lines that overflow the rectangle's height instead of cutting them.
#include <gdiplus.h>

#include <new>

#include "layer_state.h"
#include "objects.h"

using namespace Gdiplus;
using namespace gdiplus_layer;

namespace {

constexpr INT kKnownFlags = 0x0001 | 0x0002 | 0x0004 | 0x0020 | 0x0400 | 0x0800 | 0x1000 |
                            0x2000 | 0x4000;

StringFormat& GenericTypographic() {
  static StringFormat* format = [] {
    auto* f = new StringFormat;
    f->flags = StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit |
               StringFormatFlagsNoClip;
    f->trimming = StringTrimmingNone;
    f->shared = true;
    return f;
  }();
  return *format;
}

}  // namespace

namespace Gdiplus {
namespace DllExports {

GpStatus WINGDIPAPI GdipStringFormatGetGenericTypographic(GpStringFormat** format) {
  GDIPLUS_REQUIRE_STARTED();
  if (!format) return InvalidParameter;
  *format = &GenericTypographic();
  return Ok;
}

GpStatus WINGDIPAPI GdipCloneStringFormat(GDIPCONST GpStringFormat* format,
                                          GpStringFormat** newFormat) {
  GDIPLUS_REQUIRE_STARTED();
  const StringFormat* f = As<StringFormat>(format);
  if (!f || !newFormat) return InvalidParameter;
  auto* copy = new (std::nothrow) StringFormat;
  if (!copy) return OutOfMemory;
  copy->flags = f->flags;
  copy->trimming = f->trimming;
  Count().liveStringFormats++;
  *newFormat = copy;
  return Ok;
}

GpStatus WINGDIPAPI GdipSetStringFormatFlags(GpStringFormat* format, INT flags) {
  GDIPLUS_REQUIRE_STARTED();
  StringFormat* f = As<StringFormat>(format);
  if (!f || (flags & ~kKnownFlags) != 0) return InvalidParameter;
  f->flags = flags;
  return Ok;
}

GpStatus WINGDIPAPI GdipGetStringFormatFlags(GDIPCONST GpStringFormat* format, INT* flags) {
  GDIPLUS_REQUIRE_STARTED();
  const StringFormat* f = As<StringFormat>(format);
  if (!f || !flags) return InvalidParameter;
  *flags = f->flags;
  return Ok;
}

GpStatus WINGDIPAPI GdipSetStringFormatTrimming(GpStringFormat* format,
                                                StringTrimming trimming) {
  GDIPLUS_REQUIRE_STARTED();
  StringFormat* f = As<StringFormat>(format);
  if (!f || trimming < StringTrimmingNone || trimming > StringTrimmingEllipsisPath)
    return InvalidParameter;
  f->trimming = trimming;
  return Ok;
}

GpStatus WINGDIPAPI GdipDeleteStringFormat(GpStringFormat* format) {
  GDIPLUS_REQUIRE_STARTED();
  StringFormat* f = As<StringFormat>(format);
  if (!f) return InvalidParameter;
  if (f->shared) return Ok;
  delete f;
  Count().liveStringFormats--;
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus

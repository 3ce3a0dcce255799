#include "source/text_format.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

// The generic format's own flags are dropped, not added to.
constexpr INT kFormatFlags = StringFormatFlagsNoFitBlackBox | StringFormatFlagsMeasureTrailingSpaces;

}  // namespace

GpStringFormat* CreateTextFormat() {
  GpStringFormat* generic = nullptr;
  GpStringFormat* format = nullptr;
  GdipStringFormatGetGenericTypographic(&generic);
  GdipCloneStringFormat(generic, &format);
  GdipSetStringFormatFlags(format, kFormatFlags);
  GdipSetStringFormatTrimming(format, StringTrimmingWord);
  return format;
}

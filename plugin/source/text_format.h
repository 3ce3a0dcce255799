// The string format text is measured, laid out and drawn with.
#pragma once

#include <windows.h>
#include <gdiplus.h>

// An own copy of GDI+'s generic typographic format with its flags replaced
// by StringFormatFlagsNoFitBlackBox | StringFormatFlagsMeasureTrailingSpaces
// and word trimming. The caller deletes it with GdipDeleteStringFormat.
Gdiplus::GpStringFormat* CreateTextFormat();

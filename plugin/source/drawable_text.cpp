#include "source/drawable_text.h"

namespace {

constexpr double kLargestSide = 8192.0;

bool IsHighSurrogate(WCHAR unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(WCHAR unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The units that end a line in the layout: LF, CR (CR LF counts once) and
// the Unicode line and paragraph separators.
UINT LineBreakLength(const WCHAR* text, UINT at, UINT length) {
  const WCHAR unit = text[at];
  if (unit == u'\r') return (at + 1 < length && text[at + 1] == u'\n') ? 2 : 1;
  if (unit == u'\n' || unit == 0x2028 || unit == 0x2029) return 1;
  return 0;
}

// A lower bound of the em size in pixels for a GDI font height: a positive
// height is the cell, which no font makes more than twice its em; a negative
// one is the em itself; 0 is the 12-pixel default.
double SmallestEmPixels(int fontSize) {
  double em;
  if (fontSize > 0)
    em = fontSize / 2.0;
  else if (fontSize < 0)
    em = -static_cast<double>(fontSize);
  else
    em = 12.0;
  return em;
}

const WCHAR kEmpty[1] = {0};

}  // namespace

UINT DrawableText::UnitsPerLine(int fontSize) {
  double advance = SmallestEmPixels(fontSize) / 8.0;
  if (advance < 0.5) advance = 0.5;
  // Two spare units so that the last visible character is never the one cut.
  return static_cast<UINT>(kLargestSide / advance) + 2;
}

UINT DrawableText::MaxLines(int fontSize) {
  double lineHeight = SmallestEmPixels(fontSize);
  if (lineHeight < 1.0) lineHeight = 1.0;
  return static_cast<UINT>(kLargestSide / lineHeight) + 2;
}

DrawableText::DrawableText(const String& text, int fontSize)
    : chars_(text.Array() ? text.Array() : kEmpty), length_(text.Array() ? text.Length() : 0) {
  const UINT perLine = UnitsPerLine(fontSize);
  const UINT maxLines = MaxLines(fontSize);
  const WCHAR* source = chars_;
  const UINT length = length_;

  // First pass: does anything have to go? Most comments are one short line.
  bool needsCut = length > kMaxUnits;
  if (!needsCut && length > perLine) {
    UINT lines = 1, lineUnits = 0;
    for (UINT i = 0; i < length && !needsCut;) {
      const UINT breakLength = LineBreakLength(source, i, length);
      if (breakLength) {
        if (++lines > maxLines) needsCut = true;
        lineUnits = 0;
        i += breakLength;
      } else {
        if (++lineUnits > perLine) needsCut = true;
        ++i;
      }
    }
  }
  if (!needsCut) return;

  const UINT capacity = length < kMaxUnits ? length : kMaxUnits;
  buffer_ = static_cast<WCHAR*>(MainAllocator->Allocate((static_cast<size_t>(capacity) + 1) *
                                                        sizeof(WCHAR)));
  if (!buffer_) {
    usable_ = false;
    chars_ = kEmpty;
    length_ = 0;
    return;
  }

  UINT out = 0, lines = 1, lineUnits = 0;
  for (UINT i = 0; i < length && out < capacity;) {
    const UINT breakLength = LineBreakLength(source, i, length);
    if (breakLength) {
      if (++lines > maxLines) break;
      if (out + breakLength > capacity) break;
      for (UINT k = 0; k < breakLength; ++k) buffer_[out++] = source[i + k];
      lineUnits = 0;
      i += breakLength;
      continue;
    }
    const bool pair = IsHighSurrogate(source[i]) && i + 1 < length && IsLowSurrogate(source[i + 1]);
    const UINT units = pair ? 2 : 1;
    if (lineUnits + units > perLine) {
      // Skip the rest of this line; the next break starts a new one.
      i += units;
      continue;
    }
    if (out + units > capacity) break;
    for (UINT k = 0; k < units; ++k) buffer_[out++] = source[i + k];
    lineUnits += units;
    i += units;
  }
  buffer_[out] = 0;
  chars_ = buffer_;
  length_ = out;
}

DrawableText::~DrawableText() {
  if (buffer_) MainAllocator->Free(buffer_);
}

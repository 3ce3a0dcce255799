#include "source/drawable_text.h"

namespace {

constexpr double kLargestSide = 8192.0;
constexpr UINT kWide = 16, kNarrow = 3, kThinSpace = 1, kInvisible = 0;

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
// one is the em itself; 0 is the 12-pixel default. At least one pixel.
double SmallestEmPixels(int fontSize) {
  double em;
  if (fontSize > 0)
    em = fontSize / 2.0;
  else if (fontSize < 0)
    em = -static_cast<double>(fontSize);
  else
    em = 12.0;
  return em < 1.0 ? 1.0 : em;
}

bool InRange(uint32_t c, uint32_t first, uint32_t last) { return c >= first && c <= last; }

const WCHAR kEmpty[1] = {0};

}  // namespace

UINT DrawableText::AdvanceWeight(uint32_t c) {
  if (InRange(c, 0x0300, 0x036F) || InRange(c, 0x1AB0, 0x1AFF) || InRange(c, 0x1DC0, 0x1DFF) ||
      InRange(c, 0x20D0, 0x20FF) || InRange(c, 0xFE20, 0xFE2F) || InRange(c, 0x200B, 0x200F) ||
      InRange(c, 0x202A, 0x202E) || InRange(c, 0x2060, 0x206F) || InRange(c, 0xFE00, 0xFE0F) ||
      InRange(c, 0xE0000, 0xE01EF) || c == 0xFEFF || c == 0x00AD || c < 0x20)
    return kInvisible;
  if (InRange(c, 0x2000, 0x200A)) return kThinSpace;
  if (InRange(c, 0x1100, 0x115F) || InRange(c, 0x2E80, 0x303E) || InRange(c, 0x3041, 0x33FF) ||
      InRange(c, 0x3400, 0x4DBF) || InRange(c, 0x4E00, 0x9FFF) || InRange(c, 0xA000, 0xA4CF) ||
      InRange(c, 0xAC00, 0xD7A3) || InRange(c, 0xF900, 0xFAFF) || InRange(c, 0xFE30, 0xFE4F) ||
      InRange(c, 0xFF00, 0xFF60) || InRange(c, 0xFFE0, 0xFFE6) || InRange(c, 0x1F300, 0x1FAFF) ||
      InRange(c, 0x20000, 0x3FFFD))
    return kWide;
  return kNarrow;
}

uint64_t DrawableText::LineBudget(int fontSize) {
  // Twentieths of an em across 8192 pixels, and two ems to spare so that a
  // character straddling the edge is kept.
  return static_cast<uint64_t>(kLargestSide / SmallestEmPixels(fontSize) * 20.0) + 40;
}

UINT DrawableText::MaxLines(int fontSize) {
  return static_cast<UINT>(kLargestSide / SmallestEmPixels(fontSize)) + 2;
}

DrawableText::DrawableText(const String& text, int fontSize)
    : chars_(text.Array() ? text.Array() : kEmpty), length_(text.Array() ? text.Length() : 0) {
  const uint64_t budget = LineBudget(fontSize);
  const UINT maxLines = MaxLines(fontSize);
  const WCHAR* source = chars_;
  const UINT length = length_;

  // Most comments are one short line: nothing to copy. A text within the
  // total whose every unit is a line of its own or as wide as the widest
  // class cannot overflow either.
  const bool mayOverflow =
      length > kMaxUnits || static_cast<uint64_t>(length) * kWide > budget || length >= maxLines;
  if (!mayOverflow) return;

  const UINT capacity = length < kMaxUnits ? length : kMaxUnits;
  WCHAR* buffer = static_cast<WCHAR*>(
      MainAllocator->Allocate((static_cast<size_t>(capacity) + 1) * sizeof(WCHAR)));
  if (!buffer) {
    usable_ = false;
    chars_ = kEmpty;
    length_ = 0;
    return;
  }

  UINT out = 0, lines = 1;
  uint64_t lineAdvance = 0;
  bool lineFull = false;
  for (UINT i = 0; i < length && out < capacity;) {
    const UINT breakLength = LineBreakLength(source, i, length);
    if (breakLength) {
      if (++lines > maxLines || out + breakLength > capacity) break;
      for (UINT k = 0; k < breakLength; ++k) buffer[out++] = source[i + k];
      lineAdvance = 0;
      lineFull = false;
      i += breakLength;
      continue;
    }
    const bool pair = IsHighSurrogate(source[i]) && i + 1 < length && IsLowSurrogate(source[i + 1]);
    const UINT units = pair ? 2 : 1;
    const uint32_t codePoint =
        pair ? 0x10000u + ((static_cast<uint32_t>(source[i]) - 0xD800u) << 10) +
                   (static_cast<uint32_t>(source[i + 1]) - 0xDC00u)
             : source[i];
    const UINT weight = AdvanceWeight(codePoint);
    // Marks stay with the character before them.
    if (!lineFull && weight > 0 && lineAdvance > budget) lineFull = true;
    if (!lineFull) {
      if (out + units > capacity) break;
      for (UINT k = 0; k < units; ++k) buffer[out++] = source[i + k];
      lineAdvance += weight;
    }
    i += units;
  }
  buffer[out] = 0;
  if (out == length) {
    // Nothing had to go after all.
    MainAllocator->Free(buffer);
    return;
  }
  buffer_ = buffer;
  chars_ = buffer_;
  length_ = out;
}

DrawableText::~DrawableText() {
  if (buffer_) MainAllocator->Free(buffer_);
}

// printf-style formatting over UTF-16 format strings. Numbers are handed to
// snprintf one conversion at a time with the conversion rebuilt from
// checked parts, so no part of the caller's format reaches libc unchecked.
#include "wide_format.h"

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "obs_host.h"
#include "text_codec.h"

namespace obs_host {
namespace detail {

namespace {

// Widths and precisions beyond this are clamped: a runaway "%999999999d"
// must not cost a gigabyte.
constexpr int kMaxField = 4096;

// Selects the type va_arg reads. None stands for the plain int, unsigned int or double of an
// unmodified conversion.
enum class Length { None, Char, Short, Long, LongLong, LongDouble, Size, Max, Ptrdiff };

// One parsed conversion. A width or precision of -1 means it was not given, which differs from 0:
// "%.0f" prints no decimals, while "%f" prints six.
struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  Length length = Length::None;
  WCHAR conversion = 0;
};

// Pads with spaces even if the 0 flag is set, and counts UTF-16 units, so a surrogate pair takes
// two places. "%-5s" with "ab" gives "ab" and three spaces; a body longer than the width is left
// whole.
void Pad(obs_host::WideString& out, const obs_host::WideString& body, const Conversion& conv) {
  bool left = conv.flags.find('-') != std::string::npos;
  size_t width = conv.width > 0 ? static_cast<size_t>(conv.width) : 0;
  size_t fill = body.size() < width ? width - body.size() : 0;
  if (!left) out.append(fill, u' ');
  out += body;
  if (left) out.append(fill, u' ');
}

// Appends the narrow number text of one conversion.
template <typename T>
void AppendNumber(obs_host::WideString& out, const Conversion& conv, const char* lengthText,
                  T value) {
  // Rebuilds the conversion from its parsed parts: "%-8I64d" arrives as flags "-", width 8 and
  // lengthText "ll", and becomes "%-8lld". lengthText must match T, or snprintf would read the
  // value as the wrong type.
  std::string format = "%";
  format += conv.flags;
  if (conv.width >= 0) format += std::to_string(conv.width);
  if (conv.precision >= 0) {
    format += '.';
    format += std::to_string(conv.precision);
  }
  format += lengthText;
  format += static_cast<char>(conv.conversion);
  char small[128];
  int n = snprintf(small, sizeof small, format.c_str(), value);
  if (n < 0) return;
  // snprintf returns the full length without the terminator, even when it had to cut. "%200d"
  // returns 200, which does not fit in 128, so the text is made again in a buffer of 201.
  if (static_cast<size_t>(n) < sizeof small) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(small[i]));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  snprintf(&big[0], big.size(), format.c_str(), value);
  for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(big[i]));
}

// Takes the list by reference so that the caller's position moves on with each argument read. The
// result is widened to long long, which is why "ll" fits every length at the call.
long long SignedArg(Length length, va_list& args) {
  switch (length) {
    // Variadic calls promote char and short to int, so int is read and then cut back: 300 under
    // "%hhd" prints 44.
    case Length::Char: return static_cast<signed char>(va_arg(args, int));
    case Length::Short: return static_cast<short>(va_arg(args, int));
    case Length::Long: return va_arg(args, long);
    case Length::LongLong: return va_arg(args, long long);
    case Length::Size: return va_arg(args, ssize_t);
    case Length::Max: return va_arg(args, intmax_t);
    case Length::Ptrdiff: return va_arg(args, ptrdiff_t);
    default: return va_arg(args, int);
  }
}

// Widens without sign extension: -1 under "%x" is read as 4294967295 and prints eight f digits,
// not sixteen.
unsigned long long UnsignedArg(Length length, va_list& args) {
  switch (length) {
    case Length::Char: return static_cast<unsigned char>(va_arg(args, unsigned int));
    case Length::Short: return static_cast<unsigned short>(va_arg(args, unsigned int));
    case Length::Long: return va_arg(args, unsigned long);
    case Length::LongLong: return va_arg(args, unsigned long long);
    case Length::Size: return va_arg(args, size_t);
    case Length::Max: return va_arg(args, uintmax_t);
    case Length::Ptrdiff: return static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
    default: return va_arg(args, unsigned int);
  }
}

// "(null)" for a missing text, cut to the precision as a text would be.
obs_host::WideString NullText(const Conversion& conv) {
  obs_host::WideString body = TEXT("(null)");
  if (conv.precision >= 0 && body.size() > static_cast<size_t>(conv.precision))
    body.resize(static_cast<size_t>(conv.precision));
  return body;
}

// The length of a text under a precision: with one, the text need not be
// terminated, so nothing past it is read.
template <typename Char>
size_t TextLength(const Conversion& conv, const Char* text) {
  size_t n = 0;
  while ((conv.precision < 0 || n < static_cast<size_t>(conv.precision)) && text[n]) ++n;
  return n;
}

void AppendWideText(obs_host::WideString& out, const Conversion& conv, const WCHAR* text) {
  Pad(out, text ? obs_host::WideString(text, TextLength(conv, text)) : NullText(conv), conv);
}

void AppendNarrowText(obs_host::WideString& out, const Conversion& conv, const char* text) {
  Pad(out, text ? Utf8ToUtf16(text, TextLength(conv, text)) : NullText(conv), conv);
}

// A width or precision written as digits, clamped to kMaxField.
int ReadField(const WCHAR*& p) {
  int value = 0;
  while (*p >= u'0' && *p <= u'9') {
    if (value <= kMaxField) value = value * 10 + (*p - u'0');
    ++p;
  }
  return value > kMaxField ? kMaxField : value;
}

void ReadFlags(const WCHAR*& p, Conversion& conv) {
  while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
    if (conv.flags.find(static_cast<char>(*p)) == std::string::npos)
      conv.flags += static_cast<char>(*p);
    ++p;
  }
}

// A width from the arguments ('*') or the digits; a negative argument means
// the '-' flag and its magnitude.
void ReadWidth(const WCHAR*& p, va_list& args, Conversion& conv) {
  if (*p == u'*') {
    int w = va_arg(args, int);
    if (w < 0) {
      if (conv.flags.find('-') == std::string::npos) conv.flags += '-';
      w = w == INT32_MIN ? kMaxField : -w;
    }
    conv.width = w > kMaxField ? kMaxField : w;
    ++p;
  } else if (*p >= u'0' && *p <= u'9') {
    conv.width = ReadField(p);
  }
}

// A precision after '.', from the arguments ('*', negative: none) or the
// digits.
void ReadPrecision(const WCHAR*& p, va_list& args, Conversion& conv) {
  if (*p != u'.') return;
  ++p;
  if (*p == u'*') {
    int prec = va_arg(args, int);
    conv.precision = prec < 0 ? -1 : (prec > kMaxField ? kMaxField : prec);
    ++p;
  } else {
    conv.precision = ReadField(p);
  }
}

// The length modifier, C's and the platform's ("I64", "I32").
Length ReadLength(const WCHAR*& p) {
  switch (*p) {
    case u'h':
      ++p;
      if (*p != u'h') return Length::Short;
      ++p;
      return Length::Char;
    case u'l':
      ++p;
      if (*p != u'l') return Length::Long;
      ++p;
      return Length::LongLong;
    case u'L': ++p; return Length::LongDouble;
    case u'q': ++p; return Length::LongLong;
    case u'j': ++p; return Length::Max;
    case u'z': ++p; return Length::Size;
    case u't': ++p; return Length::Ptrdiff;
    case u'I':
      if (p[1] == u'6' && p[2] == u'4') {
        p += 3;
        return Length::LongLong;
      }
      if (p[1] == u'3' && p[2] == u'2') p += 3;
      return Length::None;
    default: return Length::None;
  }
}

// Everything of a conversion after its '%', up to its conversion character,
// which `p` is left on; the arguments a '*' asks for are taken.
Conversion ReadConversion(const WCHAR*& p, va_list& args) {
  Conversion conv;
  ReadFlags(p, conv);
  ReadWidth(p, args, conv);
  ReadPrecision(p, args, conv);
  conv.length = ReadLength(p);
  conv.conversion = *p;
  return conv;
}

// Appends one conversion, taking its argument. False, with nothing taken
// or appended, when the character is no conversion.
bool AppendConversion(obs_host::WideString& out, const Conversion& conv, va_list& args) {
  switch (conv.conversion) {
    case u'd':
    case u'i':
      AppendNumber(out, conv, "ll", SignedArg(conv.length, args));
      return true;
    case u'u':
    case u'o':
    case u'x':
    case u'X':
      AppendNumber(out, conv, "ll", UnsignedArg(conv.length, args));
      return true;
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
      if (conv.length == Length::LongDouble)
        AppendNumber(out, conv, "L", va_arg(args, long double));
      else
        AppendNumber(out, conv, "", va_arg(args, double));
      return true;
    case u'p': {
      Conversion pointerConv = conv;
      pointerConv.flags.clear();
      if (conv.flags.find('-') != std::string::npos) pointerConv.flags = "-";
      pointerConv.precision = -1;
      AppendNumber(out, pointerConv, "", va_arg(args, void*));
      return true;
    }
    case u'c':
    case u'C': {
      unsigned int c = va_arg(args, unsigned int);
      obs_host::WideString body(
          1, static_cast<WCHAR>(conv.length == Length::Short ? (c & 0xFF) : (c & 0xFFFF)));
      Pad(out, body, conv);
      return true;
    }
    case u's':
      if (conv.length == Length::Short)
        AppendNarrowText(out, conv, va_arg(args, const char*));
      else
        AppendWideText(out, conv, va_arg(args, const WCHAR*));
      return true;
    case u'S':
      if (conv.length == Length::Long)
        AppendWideText(out, conv, va_arg(args, const WCHAR*));
      else
        AppendNarrowText(out, conv, va_arg(args, const char*));
      return true;
    case u'n':
      // Never written through: the count is no business of the caller's.
      (void)va_arg(args, void*);
      return true;
    default:
      return false;
  }
}

}  // namespace

obs_host::WideString FormatWideV(const WCHAR* format, va_list argsIn) {
  obs_host::WideString out;
  if (!format) return out;
  va_list args;
  va_copy(args, argsIn);
  const WCHAR* p = format;
  while (*p) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    const WCHAR* start = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    const Conversion conv = ReadConversion(p, args);
    if (!AppendConversion(out, conv, args)) {
      // Not a conversion: copy it as written and take no argument.
      out.append(start, static_cast<size_t>(p - start));
      if (*p) out.push_back(*p);
    }
    if (*p) ++p;
  }
  va_end(args);
  return out;
}

}  // namespace detail
}  // namespace obs_host

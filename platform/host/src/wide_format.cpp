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

// Precision limits the UTF-16 units read, and width is applied afterwards. It cuts the null text
// as well: "%.3s" with null prints "(nu".
void AppendWideText(obs_host::WideString& out, const Conversion& conv, const WCHAR* text) {
  obs_host::WideString body;
  if (!text) {
    body = TEXT("(null)");
    if (conv.precision >= 0 && body.size() > static_cast<size_t>(conv.precision))
      body.resize(static_cast<size_t>(conv.precision));
  } else {
    // With a precision the text need not be terminated: read no further.
    size_t n = 0;
    while ((conv.precision < 0 || n < static_cast<size_t>(conv.precision)) && text[n]) ++n;
    body.assign(text, n);
  }
  Pad(out, body, conv);
}

// Precision counts UTF-8 bytes here, while the width applied by Pad counts UTF-16 units after
// conversion. A four-byte character thus uses four of the precision but two of the width.
void AppendNarrowText(obs_host::WideString& out, const Conversion& conv, const char* text) {
  obs_host::WideString body;
  if (!text) {
    body = TEXT("(null)");
    if (conv.precision >= 0 && body.size() > static_cast<size_t>(conv.precision))
      body.resize(static_cast<size_t>(conv.precision));
  } else {
    size_t n = 0;
    while ((conv.precision < 0 || n < static_cast<size_t>(conv.precision)) && text[n]) ++n;
    body = Utf8ToUtf16(text, n);
  }
  Pad(out, body, conv);
}

}  // namespace

// Parses each conversion in printf order: flags, width, precision, length, letter. Arguments for *
// are taken as they are met, before the value itself, so the order of these steps must stay. A
// null format gives empty text.
obs_host::WideString FormatWideV(const WCHAR* format, va_list argsIn) {
  obs_host::WideString out;
  if (!format) return out;
  va_list args;
  // Copying leaves the caller's list where it was. It also gives a real va_list object: where that
  // type is an array, as on x86-64 Linux, the parameter is only a pointer and could not bind to
  // the va_list& of the readers.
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
    Conversion conv;
    // A leading 0 is taken as a flag, so "%08d" parses as flag 0 and width 8. Repeats are dropped,
    // which keeps flags to at most five characters.
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      if (conv.flags.find(static_cast<char>(*p)) == std::string::npos)
        conv.flags += static_cast<char>(*p);
      ++p;
    }
    if (*p == u'*') {
      int w = va_arg(args, int);
      // A negative * width means left alignment: -5 acts as flag "-" with width 5. INT32_MIN has
      // no positive counterpart, so it goes straight to the limit.
      if (w < 0) {
        if (conv.flags.find('-') == std::string::npos) conv.flags += '-';
        w = w == INT32_MIN ? kMaxField : -w;
      }
      conv.width = w > kMaxField ? kMaxField : w;
      ++p;
    } else if (*p >= u'0' && *p <= u'9') {
      int w = 0;
      while (*p >= u'0' && *p <= u'9') {
        // Adding stops once the value passes 4096, so it peaks at 40969 and cannot overflow, while
        // the remaining digits are still skipped.
        if (w <= kMaxField) w = w * 10 + (*p - u'0');
        ++p;
      }
      conv.width = w > kMaxField ? kMaxField : w;
    }
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        int prec = va_arg(args, int);
        conv.precision = prec < 0 ? -1 : (prec > kMaxField ? kMaxField : prec);
        ++p;
      } else {
        // A dot without digits means precision 0; a negative * precision, in the branch above,
        // counts as not given.
        int prec = 0;
        while (*p >= u'0' && *p <= u'9') {
          if (prec <= kMaxField) prec = prec * 10 + (*p - u'0');
          ++p;
        }
        conv.precision = prec > kMaxField ? kMaxField : prec;
      }
    }
    switch (*p) {
      case u'h':
        ++p;
        conv.length = Length::Short;
        if (*p == u'h') {
          conv.length = Length::Char;
          ++p;
        }
        break;
      case u'l':
        ++p;
        conv.length = Length::Long;
        if (*p == u'l') {
          conv.length = Length::LongLong;
          ++p;
        }
        break;
      case u'L': ++p; conv.length = Length::LongDouble; break;
      case u'q': ++p; conv.length = Length::LongLong; break;
      case u'j': ++p; conv.length = Length::Max; break;
      case u'z': ++p; conv.length = Length::Size; break;
      case u't': ++p; conv.length = Length::Ptrdiff; break;
      case u'I':
        if (p[1] == u'6' && p[2] == u'4') {
          p += 3;
          conv.length = Length::LongLong;
        } else if (p[1] == u'3' && p[2] == u'2') {
          p += 3;
        }
        break;
      default: break;
    }
    conv.conversion = *p;
    switch (*p) {
      case u'd':
      case u'i':
        AppendNumber(out, conv, "ll", SignedArg(conv.length, args));
        break;
      case u'u':
      case u'o':
      case u'x':
      case u'X':
        AppendNumber(out, conv, "ll", UnsignedArg(conv.length, args));
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        // float arguments arrive as double, so only L changes the type to read; h and l make no
        // difference here.
        if (conv.length == Length::LongDouble)
          AppendNumber(out, conv, "L", va_arg(args, long double));
        else
          AppendNumber(out, conv, "", va_arg(args, double));
        break;
      // Only the left-align flag and the width are kept, since the C standard leaves other flags
      // and a precision undefined for %p.
      case u'p': {
        Conversion pointerConv = conv;
        pointerConv.flags.clear();
        if (conv.flags.find('-') != std::string::npos) pointerConv.flags = "-";
        pointerConv.precision = -1;
        AppendNumber(out, pointerConv, "", va_arg(args, void*));
        break;
      }
      case u'c':
      case u'C': {
        unsigned int c = va_arg(args, unsigned int);
        obs_host::WideString body(1, static_cast<WCHAR>(
                                   conv.length == Length::Short ? (c & 0xFF) : (c & 0xFFFF)));
        Pad(out, body, conv);
        break;
      }
      case u's':
        if (conv.length == Length::Short)
          AppendNarrowText(out, conv, va_arg(args, const char*));
        else
          AppendWideText(out, conv, va_arg(args, const WCHAR*));
        break;
      case u'S':
        if (conv.length == Length::Long)
          AppendWideText(out, conv, va_arg(args, const WCHAR*));
        else
          AppendNarrowText(out, conv, va_arg(args, const char*));
        break;
      // The pointer is still taken, so that the conversions after it read their own arguments.
      case u'n':
        (void)va_arg(args, void*);
        break;
      default:
        // Not a conversion: copy it as written and take no argument.
        out.append(start, static_cast<size_t>(p - start));
        if (*p) out.push_back(*p);
        break;
    }
    // A format may end inside a conversion, as in "50%". p then rests on the terminator, and
    // stepping over it would read past the text.
    if (*p) ++p;
  }
  va_end(args);
  return out;
}

}  // namespace detail
}  // namespace obs_host

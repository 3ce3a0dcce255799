// printf-style formatting into UTF-16 text, as the host's Log and
// AppWarning take it.
#pragma once

#include <stdarg.h>

#include <string>

#include "obs_host.h"

namespace obs_host {
namespace detail {

// %s and %ls take UTF-16 text, %hs and %S (and %hS) UTF-8 text, %c a
// character; %d %i %u %o %x %X %e %f %g %a (and capitals) %p as printf does
// them, with flags, width, precision (also as *) and the length modifiers
// h hh l ll L q j z t I32 I64. A null text prints "(null)". %n writes
// nothing; an unknown conversion is copied as it stands.
obs_host::WideString FormatWideV(const WCHAR* format, va_list args);

}  // namespace detail
}  // namespace obs_host

// Keeps allocation failures from escaping into the host.
//
// The host calls the source's operations and the configure callback through
// plain C++ virtual calls and function pointers with no handler of its own;
// an exception leaving one would end the host. The registry's append throws
// when the allocator has no storage or the table is at its maximum.
#pragma once

#include <new>
#include <stdexcept>

#include "host/OBSApi.h"

// Runs `body`; on an out-of-storage or length failure logs a warning naming
// `operation` and returns false.
template <typename Body>
bool RunGuarded(CTSTR operation, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    AppWarning(TEXT("%s: out of storage"), operation);
  } catch (const std::length_error&) {
    AppWarning(TEXT("%s: a table reached its maximum size"), operation);
  }
  return false;
}

// Reading a 32-bit pattern as the signed integer it is in two's complement:
// window ids, colours and payload sizes all cross as such patterns.
#pragma once

#include <stdint.h>

// Spelled out rather than cast, so that it does not rest on an
// implementation-defined narrowing.
inline int32_t AsSigned32(uint32_t bits) {
  if (bits <= 0x7FFFFFFFu) return static_cast<int32_t>(bits);
  return static_cast<int32_t>(bits - 0x80000000u) - INT32_MAX - 1;
}

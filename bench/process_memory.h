// What the process holds in memory right now, for the benchmarks' counters.
#pragma once

#include <cstdint>

namespace bench {

// Bytes of heap in use (malloc's own count: exact, unlike the resident
// size, which moves with pages the allocator keeps).
int64_t HeapInUse();
// Resident set size in bytes.
int64_t ResidentBytes();

}  // namespace bench

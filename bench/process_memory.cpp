#include "process_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

int64_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  // Small blocks plus the large ones malloc maps on their own.
  return static_cast<int64_t>(info.uordblks) + static_cast<int64_t>(info.hblkhd);
}

int64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long long total = 0, resident = 0;
  int n = std::fscanf(f, "%lld %lld", &total, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

}  // namespace bench

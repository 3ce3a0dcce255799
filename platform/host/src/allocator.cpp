// The host's allocator: malloc with a count of live blocks, plus fault
// injection so tests can make the plug-in's allocations fail.
//
// The allocator object is constant-initialised, so MainAllocator is usable
// from the first instruction of any module that links this library, and its
// destructor changes nothing, so late calls during process exit still work.
#include <stdlib.h>

#include <atomic>
#include <mutex>

#include "obs_host.h"

namespace {

std::atomic<int64_t> liveBlocks{0};

struct FaultPlan {
  std::mutex mutex;
  int skip = 0;
  int fail = 0;
};

FaultPlan& Faults() {
  static FaultPlan* plan = new FaultPlan;  // never destroyed: used at exit
  return *plan;
}

bool ShouldFail() {
  FaultPlan& plan = Faults();
  std::lock_guard<std::mutex> lock(plan.mutex);
  if (plan.fail <= 0) return false;
  if (plan.skip > 0) {
    --plan.skip;
    return false;
  }
  --plan.fail;
  return true;
}

Alloc mainAllocatorInstance;

}  // namespace

Alloc::~Alloc() {}

void* Alloc::Allocate(size_t size) {
  if (ShouldFail()) return nullptr;
  // malloc(0) may give null; every successful Allocate gives a distinct block.
  void* block = malloc(size ? size : 1);
  if (block) liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void Alloc::Free(void* block) {
  if (!block) return;
  free(block);
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

Alloc* MainAllocator = &mainAllocatorInstance;

namespace obs_host {

void FailAllocations(int count, int skip) {
  FaultPlan& plan = Faults();
  std::lock_guard<std::mutex> lock(plan.mutex);
  plan.fail = count > 0 ? count : 0;
  plan.skip = skip > 0 ? skip : 0;
}

int64_t LiveAllocations() { return liveBlocks.load(std::memory_order_relaxed); }

}  // namespace obs_host

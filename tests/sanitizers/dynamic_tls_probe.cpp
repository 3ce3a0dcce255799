// A loaded module's small thread-local block, which the dynamic loader
// allocates with malloc the first time a thread touches it. It holds the
// only pointer to an allocation: a leak checker that did not scan the block
// would report that allocation.
#include <cstdlib>

extern "C" {

__attribute__((visibility("default"))) thread_local void* heldByThread;

__attribute__((visibility("default"))) void TouchThreadBlock() { heldByThread = std::malloc(32); }

}  // extern "C"

// Makes fork() safe for a child that allocates before it calls exec, in the
// address build.
//
// clang 14's AddressSanitizer takes no lock of its own around fork(): a
// child made while another thread held one of the allocator's size-class
// locks, or a lock of the stack-trace store, waits for that lock forever,
// since the thread that held it exists only in the parent. Mono's
// Process.Start is such a child: between fork and exec it lists
// /proc/self/fd to close the descriptors it must not pass on, and opendir
// allocates. In a process with many allocating threads (libobs with Mesa's
// rasteriser threads) the settings dialog then never starts and the
// engine's wait for it never ends.
//
// The handlers below hold every allocator and stack-store lock across the
// fork, so both processes start with all of them free. They use the
// runtime's own lock functions (the ones its leak checker uses); the
// runtime is linked into executables only, so in a shared library the weak
// references stay null and nothing is registered there.
#include <pthread.h>

namespace __lsan {
void LockAllocator() __attribute__((weak));
void UnlockAllocator() __attribute__((weak));
}  // namespace __lsan

namespace __sanitizer {
void StackDepotLockAll() __attribute__((weak));
void StackDepotUnlockAll() __attribute__((weak));
}  // namespace __sanitizer

namespace {

void BeforeFork() {
  __lsan::LockAllocator();
  __sanitizer::StackDepotLockAll();
}

void AfterFork() {
  __sanitizer::StackDepotUnlockAll();
  __lsan::UnlockAllocator();
}

// Registered at start-up, before any library loaded later registers its
// own handlers: theirs run before these in the parent and after them in
// the child, so none of them allocates while the locks are held.
const bool registered = [] {
  if (!&__lsan::LockAllocator || !&__lsan::UnlockAllocator || !&__sanitizer::StackDepotLockAll ||
      !&__sanitizer::StackDepotUnlockAll)
    return false;
  return pthread_atfork(BeforeFork, AfterFork, AfterFork) == 0;
}();

}  // namespace

// Per-thread error codes, thread and process ids, sleeping and the tick
// counter.
//
// Stands in for the kernel32 calls of the same names. Thread ids are the
// layer's own small numbers (multiples of four, as on the platform), handed
// out on a thread's first call; the process's real thread ids play no part.
// The process id is the system's.
#include <windows.h>

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Trivially destructible, so they stay usable while other thread_local
// objects are being torn down at thread end.
thread_local DWORD t_lastError = 0;
thread_local DWORD t_threadId = 0;

std::atomic<DWORD> g_nextThreadId{0x1000};

}  // namespace

extern "C" {

DWORD WINAPI GetLastError(void) { return t_lastError; }

void WINAPI SetLastError(DWORD error) { t_lastError = error; }

DWORD WINAPI GetCurrentThreadId(void) {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(4, std::memory_order_relaxed);
  return t_threadId;
}

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Milliseconds since the machine started, wrapping every 49.7 days.
DWORD WINAPI GetTickCount(void) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}

}  // extern "C"

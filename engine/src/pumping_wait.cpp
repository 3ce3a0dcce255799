/*
 * Alternates between testing done() and peeking, and tests again after the peek because a message
 * delivered there may have met the condition.
 */
#include "pumping_wait.h"

#include <windows.h>

#include <chrono>
#include <thread>

namespace quendo {

void WaitWhilePumping(const std::function<bool()>& done) {
  while (!done()) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    if (done()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace quendo

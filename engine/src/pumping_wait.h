// Waiting on the engine's own threads from a host thread.
//
// A timer thread may be blocked in SendMessageW to a window of the waiting
// thread. Managed waits on the platform keep taking sent messages, so the
// engine waits the same way: peeking (which delivers sent messages) until
// the condition holds. Posted messages are left in the queue for the host.
#pragma once

#include <functional>

namespace quendo {

void WaitWhilePumping(const std::function<bool()>& done);

}  // namespace quendo

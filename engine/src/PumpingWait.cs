// Waiting for the timer threads while the messages sent to the calling
// thread get through. A plain Join would deadlock against a timer thread
// blocked sending to a window of this thread. PM_NOREMOVE delivers the sent
// messages and leaves every posted one (WM_QUIT too) in the queue.
using System;
using System.Threading;

namespace Quendo
{
    static class PumpingWait
    {
        public static void Join(Thread thread)
        {
            while (!thread.Join(0))
            {
                Msg msg;
                NativeMethods.PeekMessage(out msg, IntPtr.Zero, 0, 0, NativeMethods.PM_NOREMOVE);
                if (thread.Join(1)) return;
            }
        }
    }
}

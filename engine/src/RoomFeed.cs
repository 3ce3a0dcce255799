// What fills a room's store: a room file followed as it grows, or a
// network room's connection.
using System;

namespace Quendo
{
    interface IRoomFeed : IDisposable
    {
        // Called by a source before each pick, from the source's thread and
        // possibly by several sources at once. A file feed reads what is new
        // in its file here; a network feed, which adds from its own thread,
        // does nothing.
        void Poll();
        // Dispose stops the feed at once (a network feed closes its
        // connection); it does not wait for a thread that may be sending
        // to a window, and Poll does nothing afterwards.
    }
}

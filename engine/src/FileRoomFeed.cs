// A room file's feed: reads what is new in the file before each pick of any
// source on the room (one source at a time) and logs the file's state
// changes and its encoding once for the room.
using System;
using System.IO;

namespace Quendo
{
    sealed class FileRoomFeed : IRoomFeed
    {
        readonly object gate = new object();
        readonly RoomFollower follower;
        readonly CommentStore store;
        readonly Action<string> log;
        bool loggedMissing;
        string loggedEncoding;
        bool loggedGbk;
        volatile bool disposed;

        public FileRoomFeed(string path, CommentStore store, Action<string> log)
        {
            follower = new RoomFollower(path);
            this.store = store;
            this.log = log;
        }

        public void Poll()
        {
            lock (gate)
            {
                if (disposed) return;
                string problem;
                RoomFollower.PollResult result;
                try
                {
                    result = follower.Poll(store, out problem);
                }
                catch (IOException e)
                {
                    // Read again from the start at the next poll.
                    follower.Restart(store);
                    result = RoomFollower.PollResult.Missing;
                    problem = e.Message;
                }
                if (result == RoomFollower.PollResult.Missing)
                {
                    if (!loggedMissing)
                        log("Quendo room: cannot read \"" + follower.Path + "\" (" + problem +
                            "); waiting for it to appear");
                    loggedMissing = true;
                    return;
                }
                loggedMissing = false;
                if (result == RoomFollower.PollResult.Reset)
                    log("Quendo room: \"" + follower.Path + "\" was replaced or shortened; reading it from the start");
                else if (result == RoomFollower.PollResult.Rewritten)
                    log("Quendo room: \"" + follower.Path + "\" was rewritten; reading it from the start");
                LogEncoding();
            }
        }

        // The encoding chosen, once for the room and again when it changes;
        // plain UTF-8 at first goes without saying.
        void LogEncoding()
        {
            RoomEncoding encoding = follower.Encoding;
            if (encoding == null) return;
            // Plain UTF-8 is what a room file is unless it says otherwise.
            if (encoding.Name != loggedEncoding && (loggedEncoding != null || encoding.MarkBytes > 0))
            {
                loggedEncoding = encoding.Name;
                log("Quendo room: reading \"" + follower.Path + "\" as " + encoding.Name);
            }
            if (encoding.MetNonUtf8 && !loggedGbk)
            {
                loggedGbk = true;
                log("Quendo room: \"" + follower.Path + "\" holds lines that are not UTF-8; " +
                    (encoding.GbkMissing ? "GBK (code page 936) is not available, so they are read as UTF-8"
                                         : "reading them as GBK (code page 936)"));
            }
        }

        // Nothing stays open between polls.
        public void Dispose() { disposed = true; }
    }
}

// A room file's feed: reads what is new in the file before each pick of any
// source on the room (one source at a time) and logs the file's state
// changes once for the room.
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
            }
        }

        // Nothing stays open between polls.
        public void Dispose() { disposed = true; }
    }
}

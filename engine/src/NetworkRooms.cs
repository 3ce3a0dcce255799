// Network rooms (names with a scheme): none in this build.
using System;

namespace Quendo
{
    static class NetworkRooms
    {
        // The feed of a network room, adding to `store` from its own
        // thread, or null and why.
        public static IRoomFeed Create(string roomName, CommentStore store, Action<string> log,
                                       out string problem)
        {
            problem = "network rooms are not supported in this build";
            return null;
        }
    }
}

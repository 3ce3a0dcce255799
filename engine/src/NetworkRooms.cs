// Network rooms (names with a scheme): the feed of an IRC channel or of
// Twitch's chat, checked by NetworkRoomName.
using System;

namespace Quendo
{
    static class NetworkRooms
    {
        // The feed of a network room, adding to `store` from its own
        // thread, or null and why. Nothing touches the file system.
        public static IRoomFeed Create(string roomName, CommentStore store, Action<string> log,
                                       out string problem)
        {
            NetworkRoom room = NetworkRoomName.Parse(roomName, out problem);
            if (room == null) return null;
            return new IrcFeed(room, store, log);
        }
    }
}

// Network rooms (names with a scheme): the feed of an IRC channel, of
// Twitch's chat, or of a Bilibili or Douyu live room, checked by
// NetworkRoomName.
using System;

namespace Quendo
{
    static class NetworkRooms
    {
        // The feed of a network room, adding to `store` from its own
        // thread, or null and why. Nothing touches the file system but a
        // Bilibili room's optional cookie file. `backupServer` (the
        // "is_backup_server" setting) reads a Bilibili room over raw TCP.
        public static IRoomFeed Create(string roomName, bool backupServer, CommentStore store, Action<string> log,
                                       out string problem)
        {
            NetworkRoom room = NetworkRoomName.Parse(roomName, out problem);
            if (room == null) return null;
            switch (room.Platform)
            {
                case RoomPlatform.Bilibili: return new BilibiliFeed(room, store, log, backupServer);
                case RoomPlatform.Douyu: return new DouyuFeed(room, store, log);
                default: return new IrcFeed(room, store, log);
            }
        }

        // Whether "is_backup_server" changes how the room is read, so
        // sources that differ in it need a connection each.
        public static bool TakesBackupServer(string roomName)
        {
            return roomName != null && roomName.StartsWith(NetworkRoomName.BilibiliScheme, StringComparison.OrdinalIgnoreCase);
        }
    }
}

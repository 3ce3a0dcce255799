// The rooms the sources read: one SharedRoom per room name, with one store
// and one feed, however many sources show it. Sources acquire a room when
// they start on it and release it when they stop or move on; the last
// release stops its feed.
using System;
using System.Collections.Generic;

namespace Quendo
{
    sealed class SharedRoom
    {
        readonly object gate = new object();
        // The logs of the sources holding the room, oldest holder first.
        readonly List<Action<string>> holders = new List<Action<string>>();

        public readonly string Name;
        // Read over a backup server ("is_backup_server"), where the room
        // has one; such a room is kept apart from the same name without.
        public readonly bool BackupServer;
        public readonly CommentStore Store = new CommentStore();
        IRoomFeed feed;

        internal SharedRoom(string name, bool backupServer)
        {
            Name = name;
            BackupServer = backupServer;
        }

        internal string Key { get { return BackupServer ? Name + "\n backup" : Name; } }

        public IRoomFeed Feed { get { lock (gate) return feed; } }

        // Held by the registry's lock.
        internal int References;
        // Taken while the feed is made, so the others wait for it.
        internal readonly object Creation = new object();
        internal bool Created;
        internal string Problem;

        bool stopped;

        // False when the room was stopped meanwhile ("quit"): the caller
        // stops the feed it made.
        internal bool SetFeed(IRoomFeed value)
        {
            lock (gate)
            {
                if (stopped) return false;
                feed = value;
                return true;
            }
        }

        // The feed to stop, once: CloseAll and the last release may both
        // come.
        internal IRoomFeed TakeFeedToStop()
        {
            lock (gate)
            {
                if (stopped) return null;
                stopped = true;
                return feed;
            }
        }

        internal void AddHolder(Action<string> log) { lock (gate) holders.Add(log); }

        internal void RemoveHolder(Action<string> log)
        {
            lock (gate)
            {
                int at = log == null ? -1 : holders.IndexOf(log);
                if (at >= 0) holders.RemoveAt(at);
            }
        }

        // A line about the room, logged once (not once per source) through
        // a source that still holds it; dropped when none does.
        public void Log(string line)
        {
            Action<string> log;
            lock (gate)
            {
                if (holders.Count == 0) return;
                log = holders[0];
            }
            // Outside the lock: a log line may wait for the host's thread.
            log(line);
        }
    }

    static class Rooms
    {
        static readonly object gate = new object();
        static readonly Dictionary<string, SharedRoom> rooms =
            new Dictionary<string, SharedRoom>(StringComparer.Ordinal);

        // The room of `roomName`, shared with the sources already on it, or
        // null and why when the name names no room. `log` is the acquiring
        // source's log; the room logs through one of its holders. Give the
        // same `log` to Release.
        public static SharedRoom Acquire(string roomName, Action<string> log, out string problem)
        {
            return Acquire(roomName, false, log, out problem);
        }

        // `backupServer`: the source's "is_backup_server", for the rooms
        // it changes (NetworkRooms.TakesBackupServer).
        public static SharedRoom Acquire(string roomName, bool backupServer, Action<string> log, out string problem)
        {
            problem = RoomName.IsNetworkName(roomName) ? null : RoomName.Problem(roomName);
            if (problem != null) return null;
            SharedRoom room;
            lock (gate)
            {
                var wanted = new SharedRoom(roomName, backupServer && NetworkRooms.TakesBackupServer(roomName));
                if (!rooms.TryGetValue(wanted.Key, out room))
                {
                    room = wanted;
                    rooms.Add(room.Key, room);
                }
                ++room.References;
            }
            room.AddHolder(log);
            // The feed is made outside the registry's lock: making it may
            // log, and a log line may wait for the host's thread, which
            // takes that lock on "quit".
            lock (room.Creation)
            {
                if (!room.Created)
                {
                    string made;
                    IRoomFeed feed;
                    try
                    {
                        feed = MakeFeed(room, out made);
                    }
                    catch (Exception e)
                    {
                        feed = null;
                        made = "the room cannot be opened: " + e.GetBaseException().Message;
                    }
                    if (feed != null && !room.SetFeed(feed))
                    {
                        Stop(room, feed);
                        made = "the engine is quitting";
                    }
                    room.Problem = made;
                    room.Created = true;
                }
                problem = room.Problem;
            }
            if (room.Feed == null)
            {
                Release(room, log);
                if (problem == null) problem = "the room cannot be opened";
                return null;
            }
            return room;
        }

        // Gives up a reference from Acquire; the last one stops the room's
        // feed and forgets the room.
        public static void Release(SharedRoom room)
        {
            Release(room, null);
        }

        public static void Release(SharedRoom room, Action<string> log)
        {
            if (room == null) return;
            room.RemoveHolder(log);
            bool last;
            lock (gate)
            {
                last = --room.References <= 0;
                SharedRoom registered;
                if (last && rooms.TryGetValue(room.Key, out registered) && registered == room)
                    rooms.Remove(room.Key);
            }
            if (last) DisposeFeed(room);
        }

        // "quit": every feed stops at once; rooms acquired later start anew.
        public static void CloseAll()
        {
            SharedRoom[] all;
            lock (gate)
            {
                all = new SharedRoom[rooms.Count];
                rooms.Values.CopyTo(all, 0);
                rooms.Clear();
            }
            foreach (SharedRoom room in all) DisposeFeed(room);
        }

        static IRoomFeed MakeFeed(SharedRoom room, out string problem)
        {
            if (RoomName.IsNetworkName(room.Name))
                return NetworkRooms.Create(room.Name, room.BackupServer, room.Store, room.Log, out problem);
            problem = null;
            return new FileRoomFeed(RoomName.FilePath(room.Name), room.Store, room.Log);
        }

        static void DisposeFeed(SharedRoom room)
        {
            IRoomFeed feed = room.TakeFeedToStop();
            if (feed != null) Stop(room, feed);
        }

        static void Stop(SharedRoom room, IRoomFeed feed)
        {
            try
            {
                feed.Dispose();
            }
            catch (Exception e)
            {
                room.Log("Quendo room: stopping \"" + room.Name + "\" failed: " + e.GetBaseException().Message);
            }
        }
    }
}

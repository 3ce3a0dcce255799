// The comments of one room, shared by every source on it: a feed adds them
// from its own thread while the sources pick from theirs, so every member
// takes the store's lock. Bounded twice, the oldest dropped first: at most
// Capacity comments and at most ByteCapacity bytes, a comment counted as
// SizeOf says (its texts at 2 bytes a char plus OverheadBytes for the
// objects around them), so a room of long lines cannot take the host's
// memory.
using System;
using System.Collections.Generic;

namespace Quendo
{
    sealed class CommentStore
    {
        public const int Capacity = 100000;
        public const long ByteCapacity = 64L * 1024 * 1024;
        // The comment object, its strings' headers and its slot here.
        public const int OverheadBytes = 96;

        struct Entry
        {
            public Comment Comment;
            public long Serial;
            public long Bytes;
        }

        readonly object gate = new object();
        readonly int capacity;
        readonly long byteCapacity;
        Entry[] items;
        int first;   // index of the oldest in `items`
        int count;
        long bytes;
        // Never reset, so a serial a source remembers never names a later
        // comment.
        long nextSerial;

        public CommentStore() : this(Capacity, ByteCapacity) { }

        public CommentStore(int capacity, long byteCapacity)
        {
            this.capacity = Math.Max(1, capacity);
            this.byteCapacity = Math.Max(1, byteCapacity);
            items = new Entry[Math.Min(16, this.capacity)];
        }

        // Told after a removal (by id, by user, or of all), outside the
        // lock, from the remover's thread: a source whose shown comment is
        // gone picks again at once instead of at its next pick.
        public event Action Removed;

        public int Limit { get { return capacity; } }

        public long ByteLimit { get { return byteCapacity; } }

        public int Count { get { lock (gate) return count; } }

        public long Bytes { get { lock (gate) return bytes; } }

        public static long SizeOf(Comment comment)
        {
            return OverheadBytes + 2L * (Length(comment.User) + Length(comment.Content) +
                                         Length(comment.Id) + Length(comment.UserKey));
        }

        public void Add(Comment comment)
        {
            if (comment == null) return;
            lock (gate) Append(comment);
        }

        // Adds them in order, under one lock: a source picks before or after
        // the whole batch.
        public void AddRange(IList<Comment> oldestFirst)
        {
            lock (gate)
                foreach (Comment comment in oldestFirst)
                    if (comment != null) Append(comment);
        }

        // Removes the newest comment with this id; false when none has it.
        public bool RemoveById(string id)
        {
            if (id == null) return false;
            bool removed = false;
            lock (gate)
            {
                // A deletion is mostly of a recent message: from the newest.
                for (int i = count - 1; i >= 0; --i)
                {
                    if (!string.Equals(At(i).Comment.Id, id, StringComparison.Ordinal)) continue;
                    bytes -= At(i).Bytes;
                    for (int j = i; j < count - 1; ++j) items[Slot(j)] = items[Slot(j + 1)];
                    items[Slot(count - 1)] = new Entry();
                    --count;
                    removed = true;
                    break;
                }
            }
            if (removed) TellRemoved();
            return removed;
        }

        // Removes every comment of this user; how many there were.
        public int RemoveByUser(string userKey)
        {
            if (userKey == null) return 0;
            int removed;
            lock (gate)
            {
                int kept = 0;
                for (int i = 0; i < count; ++i)
                {
                    Entry entry = At(i);
                    if (string.Equals(entry.Comment.UserKey, userKey, StringComparison.Ordinal))
                    {
                        bytes -= entry.Bytes;
                        continue;
                    }
                    items[Slot(kept++)] = entry;
                }
                removed = count - kept;
                for (int i = kept; i < count; ++i) items[Slot(i)] = new Entry();
                count = kept;
            }
            if (removed > 0) TellRemoved();
            return removed;
        }

        public void Clear()
        {
            bool removed;
            lock (gate)
            {
                removed = count > 0;
                items = new Entry[Math.Min(16, capacity)];
                first = 0;
                count = 0;
                bytes = 0;
            }
            if (removed) TellRemoved();
        }

        // Whether the comment a pick gave with this serial is still here.
        public bool Holds(long serial)
        {
            lock (gate) return serial >= 0 && IndexOfSerial(serial, 0) >= 0;
        }

        // One comment at random among the newest `showSize` (all when 0 or
        // less); null when the store is empty. `lastSerial` is the caller's
        // last pick (-1 for none) and becomes this one. With `notAgain` the
        // last pick is not picked again while the pool holds another one.
        // `random` belongs to the caller.
        public Comment Pick(int showSize, bool notAgain, Random random, ref long lastSerial)
        {
            lock (gate)
            {
                if (count == 0) return null;
                int start = PoolStart(count, showSize);
                int poolSize = count - start;
                int pick = start;
                if (poolSize > 1)
                {
                    int last = notAgain ? IndexOfSerial(lastSerial, start) : -1;
                    if (last >= 0)
                    {
                        pick = start + random.Next(poolSize - 1);
                        if (pick >= last) ++pick;
                    }
                    else
                    {
                        pick = start + random.Next(poolSize);
                    }
                }
                Entry chosen = At(pick);
                lastSerial = chosen.Serial;
                return chosen.Comment;
            }
        }

        // Oldest first, as they are now.
        public Comment[] Snapshot()
        {
            lock (gate)
            {
                var all = new Comment[count];
                for (int i = 0; i < count; ++i) all[i] = At(i).Comment;
                return all;
            }
        }

        // The first index of the newest `showSize` of `count` when showSize
        // is positive, else 0.
        public static int PoolStart(int count, int showSize)
        {
            if (showSize <= 0 || showSize >= count) return 0;
            return count - showSize;
        }

        void TellRemoved()
        {
            Action listeners = Removed;
            if (listeners != null) listeners();
        }

        void Append(Comment comment)
        {
            long size = SizeOf(comment);
            while (count > 0 && (count >= capacity || bytes + size > byteCapacity)) DropOldest();
            if (count == items.Length) Grow();
            items[Slot(count)] = new Entry { Comment = comment, Serial = nextSerial++, Bytes = size };
            ++count;
            bytes += size;
        }

        void DropOldest()
        {
            bytes -= items[first].Bytes;
            items[first] = new Entry();
            first = (first + 1) % items.Length;
            --count;
        }

        // Serials grow from the oldest to the newest, removals keep the
        // order: a binary search over [from, count).
        int IndexOfSerial(long serial, int from)
        {
            int low = from, high = count - 1;
            while (low <= high)
            {
                int mid = low + (high - low) / 2;
                long at = At(mid).Serial;
                if (at == serial) return mid;
                if (at < serial) low = mid + 1;
                else high = mid - 1;
            }
            return -1;
        }

        Entry At(int index) { return items[Slot(index)]; }

        int Slot(int index) { return (first + index) % items.Length; }

        void Grow()
        {
            var larger = new Entry[(int)Math.Min(capacity, (long)items.Length * 2)];
            for (int i = 0; i < count; ++i) larger[i] = At(i);
            items = larger;
            first = 0;
        }

        static int Length(string text) { return text == null ? 0 : text.Length; }
    }
}

// The comments a source picks from: the newest ones collected from its
// room, at most Capacity, the oldest dropped first.
using System;

namespace Quendo
{
    sealed class CommentStore
    {
        public const int Capacity = 100000;

        readonly int capacity;
        Comment[] items;
        int first;   // index of the oldest in `items`
        int count;
        long added;  // comments ever added since the last Clear

        public CommentStore() : this(Capacity) { }

        public CommentStore(int capacity)
        {
            this.capacity = capacity;
            items = new Comment[Math.Min(16, capacity)];
        }

        public int Count { get { return count; } }

        public int Limit { get { return capacity; } }

        // Oldest first.
        public Comment this[int index]
        {
            get
            {
                if (index < 0 || index >= count) throw new ArgumentOutOfRangeException("index");
                return items[(first + index) % items.Length];
            }
        }

        // A number that stays with a comment while newer ones push older out.
        public long SerialOf(int index) { return added - count + index; }

        public int IndexOfSerial(long serial)
        {
            long index = serial - (added - count);
            return index >= 0 && index < count ? (int)index : -1;
        }

        public void Add(Comment comment)
        {
            if (count == capacity)
            {
                items[first] = comment;
                first = (first + 1) % items.Length;
            }
            else
            {
                if (count == items.Length) Grow();
                items[(first + count) % items.Length] = comment;
                ++count;
            }
            ++added;
        }

        public void Clear()
        {
            items = new Comment[Math.Min(16, capacity)];
            first = 0;
            count = 0;
            added = 0;
        }

        void Grow()
        {
            var larger = new Comment[Math.Min(capacity, items.Length * 2)];
            for (int i = 0; i < count; ++i) larger[i] = items[(first + i) % items.Length];
            items = larger;
            first = 0;
        }
    }
}

// Follows one room file: takes the comments in it, then the lines appended
// to it. The file is read from its end backwards, only as far as the
// store's bounds reach, so the first pick after "start:" comes at once
// whatever the file's size. A line is taken once its line feed is there:
// a writer's unfinished last line waits for the rest.
//
// What was read is remembered by its first and last few KiB and by the
// file's identity, size and last write, so a file replaced, shortened or
// rewritten in place (an editor's save, cp, cat >) is read again from its
// start instead of being taken for one that grew.
using System;
using System.Collections.Generic;
using System.IO;

namespace Quendo
{
    sealed class RoomFollower
    {
        // A longer line is dropped (with what follows it up to its line feed).
        public const int MaxLineBytes = 16 * 1024;
        const int BlockBytes = 256 * 1024;
        const int FingerprintBytes = 4 * 1024;
        static readonly byte[] none = new byte[0];

        public enum PollResult { Ok, Missing, Reset, Rewritten }

        readonly string path;
        RoomEncoding encoding;  // null until the file's start was seen
        long offset;            // bytes taken so far, the unfinished line's included
        string identity;
        long modified;
        bool suspect;           // written without growing: looked at again
        long suspectModified;
        byte[] head = none;     // the first bytes of [0, offset)
        byte[] tail = none;     // the last bytes of [0, offset)
        // An unfinished last line waiting for its line feed, or one being dropped.
        byte[] partial = none;
        bool skippingLongLine;

        public RoomFollower(string path)
        {
            this.path = path;
        }

        public string Path { get { return path; } }

        // Null until the file's start was read.
        public RoomEncoding Encoding { get { return encoding; } }

        // Adds the comments of the lines finished since the last call. A
        // different file, a shorter one (Reset) or one whose bytes already
        // read have changed (Rewritten) empties `comments` and is read again
        // from its start. Missing: the file cannot be opened as a regular
        // file (`problem` says why).
        public PollResult Poll(CommentStore comments, out string problem)
        {
            using (OpenedFile opened = SafeFiles.Current.OpenToRead(path, out problem))
            {
                if (opened == null) return PollResult.Missing;
                FileStream stream = opened.Stream;
                long length = opened.Length;
                PollResult result = PollResult.Ok;
                if (encoding != null)
                {
                    if (opened.Identity != identity || length < offset) result = PollResult.Reset;
                    else if (Changed(stream, length, opened.Modified)) result = PollResult.Rewritten;
                    if (result != PollResult.Ok) Restart(comments);
                }
                identity = opened.Identity;
                if (!suspect) modified = opened.Modified;
                if (encoding == null)
                {
                    var start = new byte[RoomEncoding.LongestMark];
                    int seen = (int)Math.Min(start.Length, length);
                    if (!ReadAt(stream, 0, start, seen)) return result;
                    encoding = RoomEncoding.FromStart(start, seen);
                    if (encoding == null) return result;  // perhaps a mark being written
                    offset = encoding.MarkBytes;
                }
                // Whole units only: the rest of one comes later.
                long to = offset + (length - offset) / encoding.UnitBytes * encoding.UnitBytes;
                if (to > offset && ReadBackwards(stream, offset, to, comments))
                {
                    offset = to;
                    Remember(stream);
                }
                return result;
            }
        }

        // Forgets what was read: the next poll reads the file from its start.
        public void Restart(CommentStore comments)
        {
            comments.Clear();
            encoding = null;
            offset = 0;
            head = none;
            tail = none;
            partial = none;
            skippingLongLine = false;
            suspect = false;
        }

        // Whether the bytes read before are no longer the file's: its first
        // or last few KiB differ, or it was written without growing.
        bool Changed(FileStream stream, long length, long nowModified)
        {
            if (!Same(stream, 0, head) || !Same(stream, offset - tail.Length, tail)) return true;
            if (length != offset || nowModified == modified)
            {
                suspect = false;
                return false;
            }
            // A write shows its new time a moment before its new size: a
            // file written without growing is taken for rewritten when it
            // still has that size and time at the next look.
            if (suspect && nowModified == suspectModified) return true;
            suspect = true;
            suspectModified = nowModified;
            return false;
        }

        static bool Same(FileStream stream, long at, byte[] expected)
        {
            if (expected.Length == 0) return true;
            var now = new byte[expected.Length];
            if (!ReadAt(stream, at, now, now.Length)) return false;
            for (int i = 0; i < now.Length; ++i)
                if (now[i] != expected[i]) return false;
            return true;
        }

        void Remember(FileStream stream)
        {
            int size = (int)Math.Min(FingerprintBytes, offset);
            head = new byte[size];
            tail = new byte[size];
            if (!ReadAt(stream, 0, head, size) || !ReadAt(stream, offset - size, tail, size))
            {
                // Shortened meanwhile: the next poll sees it.
                head = none;
                tail = none;
            }
        }

        static bool ReadAt(FileStream stream, long at, byte[] buffer, int count)
        {
            stream.Seek(at, SeekOrigin.Begin);
            int got = 0;
            while (got < count)
            {
                int n = stream.Read(buffer, got, count - got);
                if (n <= 0) return false;
                got += n;
            }
            return true;
        }

        // Reads [from, to) from its end towards `from`, collecting finished
        // lines newest first until the store would drop the older ones
        // anyway. Then adds them oldest first. False when the file ended
        // early (it is being shortened: the next poll starts again).
        bool ReadBackwards(FileStream stream, long from, long to, CommentStore comments)
        {
            int unit = encoding.UnitBytes;
            var newestFirst = new List<Comment>();
            long newestBytes = 0;
            // The bytes of the line being assembled backwards, last piece first.
            var pieces = new List<byte[]>();
            int pieceBytes = 0;
            bool tooLong = false;
            bool atTail = true;  // the segment being assembled ends at `to`
            byte[] newPartial = none;
            bool newSkipping = false;
            bool full = false;
            long blockEnd = to;
            // A multiple of the unit, as `to - from` is.
            var block = new byte[(int)Math.Min(BlockBytes, to - from)];

            while (blockEnd > from && !full)
            {
                long blockStart = Math.Max(from, blockEnd - block.Length);
                int size = (int)(blockEnd - blockStart);
                if (!ReadAt(stream, blockStart, block, size)) return false;
                int segmentEnd = size;
                for (int i = size - unit; i >= 0 && !full; i -= unit)
                {
                    if (!encoding.IsLineFeed(block, i)) continue;
                    AddPiece(pieces, ref pieceBytes, ref tooLong, block, i + unit, segmentEnd - i - unit);
                    if (atTail)
                    {
                        // The text after the last line feed: unfinished.
                        newSkipping = tooLong;
                        newPartial = tooLong ? none : Join(pieces, pieceBytes);
                        atTail = false;
                    }
                    else if (!tooLong)
                    {
                        Take(Join(pieces, pieceBytes), newestFirst, ref newestBytes);
                    }
                    pieces.Clear();
                    pieceBytes = 0;
                    tooLong = false;
                    segmentEnd = i;
                    full = newestFirst.Count >= comments.Limit || newestBytes >= comments.ByteLimit;
                }
                if (!full) AddPiece(pieces, ref pieceBytes, ref tooLong, block, 0, segmentEnd);
                blockEnd = blockStart;
            }

            if (!full)
            {
                // What is left began at `from`: it continues the line that
                // was unfinished at the last poll.
                int total = pieceBytes + partial.Length;
                bool dropped = tooLong || skippingLongLine || total > MaxLineBytes;
                if (!dropped && partial.Length > 0)
                {
                    pieces.Add(partial);
                    pieceBytes = total;
                }
                if (atTail)
                {
                    newSkipping = dropped;
                    newPartial = dropped ? none : Join(pieces, pieceBytes);
                }
                else if (!dropped)
                {
                    Take(Join(pieces, pieceBytes), newestFirst, ref newestBytes);
                }
            }
            // The line unfinished at the last poll has been finished, or
            // continued into the new tail, or dropped with what was too old.
            partial = newPartial;
            skippingLongLine = newSkipping;
            newestFirst.Reverse();
            comments.AddRange(newestFirst);
            return true;
        }

        void Take(byte[] line, List<Comment> newestFirst, ref long newestBytes)
        {
            Comment comment = RoomLine.Parse(encoding.Decode(line, 0, line.Length));
            if (comment == null) return;
            newestFirst.Add(comment);
            newestBytes += CommentStore.SizeOf(comment);
        }

        static void AddPiece(List<byte[]> pieces, ref int pieceBytes, ref bool tooLong,
                             byte[] block, int start, int count)
        {
            if (tooLong || count == 0) return;
            if (pieceBytes + count > MaxLineBytes)
            {
                tooLong = true;
                pieces.Clear();
                pieceBytes = 0;
                return;
            }
            var piece = new byte[count];
            Buffer.BlockCopy(block, start, piece, 0, count);
            pieces.Add(piece);
            pieceBytes += count;
        }

        // The pieces were gathered last first.
        static byte[] Join(List<byte[]> pieces, int total)
        {
            var line = new byte[total];
            int at = total;
            foreach (byte[] piece in pieces)
            {
                at -= piece.Length;
                Buffer.BlockCopy(piece, 0, line, at, piece.Length);
            }
            return line;
        }
    }
}

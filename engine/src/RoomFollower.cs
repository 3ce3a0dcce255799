// Follows one room file: takes the comments in it, then the lines appended
// to it. The file is read from its end backwards, only as far as the
// store's bounds reach, so the first pick after "start:" comes at once
// whatever the file's size. A line is taken once its line feed is there:
// a writer's unfinished last line waits for the rest.
//
// What was read is remembered by its first and last few KiB and by the
// file's identity, size and last write, so a file replaced, shortened or
// rewritten in place (an editor's save, cp, cat >) is read again from its
// start instead of being taken for one that grew. A file written without
// growing whose ends are unchanged (a change in its middle, or a file
// removed and made again at once, which gets the same inode) is read
// again then and there and compared with what the room holds, so the
// pick after the change shows the new text.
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
        // A file may be written again within the same tick of its clock
        // (FAT's is 2 s) without getting a new time: one read while its last
        // write was that recent is compared again once the tick is past.
        static readonly TimeSpan SameTick = TimeSpan.FromSeconds(2);
        static readonly byte[] none = new byte[0];

        public enum PollResult { Ok, Missing, Reset, Rewritten }

        // What a backward read found.
        sealed class Reading
        {
            public readonly List<Comment> NewestFirst = new List<Comment>();
            public byte[] Partial = none;
            public bool Skipping;
            // A line that is not UTF-8 in a file read as UTF-8 so far: the
            // reading stopped, and the file is to be read again as GBK.
            public bool FoundGbk;
        }

        readonly string path;
        RoomEncoding encoding;  // null until the file's start was seen
        bool gbk;               // the file, without a mark, holds a line that is not UTF-8
        long offset;            // bytes taken so far, the unfinished line's included
        string identity;
        long modified;
        DateTime? recheckAt;    // UTC: compare the file again then, even at the same last write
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
                    else if (!Same(stream, 0, head) || !Same(stream, offset - tail.Length, tail))
                        result = PollResult.Rewritten;
                    else if (length == offset && (opened.Modified != modified || RecheckDue()))
                    {
                        // A write shows its new time a moment before its
                        // new bytes: a new time is looked at once more.
                        bool newTime = opened.Modified != modified;
                        if (!HoldsWhatIsThere(stream, comments)) result = PollResult.Rewritten;
                        else recheckAt = newTime || Recent(opened) ? AfterTick(opened.ModifiedUtc) : (DateTime?)null;
                        modified = opened.Modified;
                    }
                    if (result != PollResult.Ok) Restart(comments);
                }
                identity = opened.Identity;
                if (encoding == null && !ReadStart(stream, length)) return result;
                // Whole units only: the rest of one comes later.
                long to = offset + (length - offset) / encoding.UnitBytes * encoding.UnitBytes;
                if (to <= offset) return result;
                Reading reading = ReadBackwards(stream, offset, to, partial, skippingLongLine, gbk, comments);
                if (reading != null && reading.FoundGbk)
                {
                    // What was read as UTF-8 is GBK too: the file again, from its start.
                    Forget(comments);
                    gbk = true;
                    if (!ReadStart(stream, length)) return result;
                    to = offset + (length - offset) / encoding.UnitBytes * encoding.UnitBytes;
                    reading = ReadBackwards(stream, offset, to, none, false, true, comments);
                }
                if (reading == null) return result;  // shortened meanwhile: the next poll sees it
                partial = reading.Partial;
                skippingLongLine = reading.Skipping;
                reading.NewestFirst.Reverse();
                comments.AddRange(reading.NewestFirst);
                offset = to;
                Remember(stream);
                modified = opened.Modified;
                recheckAt = Recent(opened) ? AfterTick(opened.ModifiedUtc) : (DateTime?)null;
                return result;
            }
        }

        // Forgets what was read: the next poll reads the file from its start.
        public void Restart(CommentStore comments)
        {
            Forget(comments);
            gbk = false;
            recheckAt = null;
        }

        void Forget(CommentStore comments)
        {
            comments.Clear();
            encoding = null;
            offset = 0;
            head = none;
            tail = none;
            partial = none;
            skippingLongLine = false;
        }

        // The encoding from the file's first bytes, and the offset after its
        // mark; false while they are too few to tell (perhaps a mark being
        // written).
        bool ReadStart(FileStream stream, long length)
        {
            var start = new byte[RoomEncoding.LongestMark];
            int seen = (int)Math.Min(start.Length, length);
            if (!ReadAt(stream, 0, start, seen)) return false;
            encoding = RoomEncoding.FromStart(start, seen);
            if (encoding == null) return false;
            offset = encoding.MarkBytes;
            return true;
        }

        static bool Recent(OpenedFile opened)
        {
            TimeSpan age = DateTime.UtcNow - opened.ModifiedUtc;
            return age < SameTick && age > -SameTick;
        }

        static DateTime AfterTick(DateTime written)
        {
            return written > DateTime.MaxValue - SameTick ? DateTime.MaxValue : written + SameTick;
        }

        bool RecheckDue()
        {
            return recheckAt != null && DateTime.UtcNow >= recheckAt.Value;
        }

        // Whether the file, read anew up to what was taken, gives what the
        // room holds: the comments the store would keep, the unfinished
        // line and the encoding.
        bool HoldsWhatIsThere(FileStream stream, CommentStore comments)
        {
            bool anewGbk = false;
            Reading anew = ReadBackwards(stream, encoding.MarkBytes, offset, none, false, false, comments);
            if (anew != null && anew.FoundGbk)
            {
                anewGbk = true;
                anew = ReadBackwards(stream, encoding.MarkBytes, offset, none, false, true, comments);
            }
            if (anew == null) return false;
            if (anewGbk != gbk || anew.Skipping != skippingLongLine || !SameBytes(anew.Partial, partial)) return false;
            Comment[] held = comments.Snapshot();
            int kept = Kept(anew.NewestFirst, comments);
            if (kept != held.Length) return false;
            for (int i = 0; i < kept; ++i)
            {
                Comment now = anew.NewestFirst[i], before = held[held.Length - 1 - i];
                if (!string.Equals(now.User, before.User, StringComparison.Ordinal) ||
                    !string.Equals(now.Content, before.Content, StringComparison.Ordinal))
                    return false;
            }
            return true;
        }

        // How many of these (newest first) the store keeps when they are
        // added oldest first: the newest that fit its bounds, at least one.
        static int Kept(List<Comment> newestFirst, CommentStore comments)
        {
            long bytes = 0;
            int kept = 0;
            foreach (Comment comment in newestFirst)
            {
                long size = CommentStore.SizeOf(comment);
                if (kept > 0 && (kept >= comments.Limit || bytes + size > comments.ByteLimit)) break;
                bytes += size;
                ++kept;
            }
            return kept;
        }

        static bool SameBytes(byte[] a, byte[] b)
        {
            if (a.Length != b.Length) return false;
            for (int i = 0; i < a.Length; ++i)
                if (a[i] != b[i]) return false;
            return true;
        }

        static bool Same(FileStream stream, long at, byte[] expected)
        {
            if (expected.Length == 0) return true;
            var now = new byte[expected.Length];
            if (!ReadAt(stream, at, now, now.Length)) return false;
            return SameBytes(now, expected);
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
        // anyway. `before` is the line left unfinished at `from` (dropped
        // when `skippingBefore`). Null when the file ended early (it is
        // being shortened: the next poll starts again).
        Reading ReadBackwards(FileStream stream, long from, long to, byte[] before, bool skippingBefore,
                              bool gbkFile, CommentStore comments)
        {
            int unit = encoding.UnitBytes;
            var reading = new Reading();
            long newestBytes = 0;
            // The bytes of the line being assembled backwards, last piece first.
            var pieces = new List<byte[]>();
            int pieceBytes = 0;
            bool tooLong = false;
            bool atTail = true;  // the segment being assembled ends at `to`
            bool full = false;
            long blockEnd = to;
            // A multiple of the unit, as `to - from` is.
            var block = new byte[(int)Math.Min(BlockBytes, to - from)];

            while (blockEnd > from && !full)
            {
                long blockStart = Math.Max(from, blockEnd - block.Length);
                int size = (int)(blockEnd - blockStart);
                if (!ReadAt(stream, blockStart, block, size)) return null;
                int segmentEnd = size;
                for (int i = size - unit; i >= 0 && !full; i -= unit)
                {
                    if (!encoding.IsLineFeed(block, i)) continue;
                    AddPiece(pieces, ref pieceBytes, ref tooLong, block, i + unit, segmentEnd - i - unit);
                    if (atTail)
                    {
                        // The text after the last line feed: unfinished.
                        reading.Skipping = tooLong;
                        reading.Partial = tooLong ? none : Join(pieces, pieceBytes);
                        atTail = false;
                    }
                    else if (!tooLong && !Take(Join(pieces, pieceBytes), gbkFile, reading, ref newestBytes))
                    {
                        return reading;
                    }
                    pieces.Clear();
                    pieceBytes = 0;
                    tooLong = false;
                    segmentEnd = i;
                    full = reading.NewestFirst.Count >= comments.Limit || newestBytes >= comments.ByteLimit;
                }
                if (!full) AddPiece(pieces, ref pieceBytes, ref tooLong, block, 0, segmentEnd);
                blockEnd = blockStart;
            }

            if (!full)
            {
                // What is left began at `from`: it continues the line that
                // was unfinished before.
                int total = pieceBytes + before.Length;
                bool dropped = tooLong || skippingBefore || total > MaxLineBytes;
                if (!dropped && before.Length > 0)
                {
                    pieces.Add(before);
                    pieceBytes = total;
                }
                if (atTail)
                {
                    reading.Skipping = dropped;
                    reading.Partial = dropped ? none : Join(pieces, pieceBytes);
                }
                else if (!dropped && !Take(Join(pieces, pieceBytes), gbkFile, reading, ref newestBytes))
                {
                    return reading;
                }
            }
            // The line unfinished before has been finished, or continued
            // into the new tail, or dropped with what was too old.
            return reading;
        }

        // False when the line is not UTF-8 in a file read as UTF-8 so far
        // (the reading is marked FoundGbk).
        bool Take(byte[] line, bool gbkFile, Reading reading, ref long newestBytes)
        {
            if (!gbkFile && encoding.IsNotUtf8(line, 0, line.Length))
            {
                reading.FoundGbk = true;
                return false;
            }
            Comment comment = RoomLine.Parse(encoding.Decode(line, 0, line.Length, gbkFile));
            if (comment == null) return true;
            reading.NewestFirst.Add(comment);
            newestBytes += CommentStore.SizeOf(comment);
            return true;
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

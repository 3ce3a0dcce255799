// Follows one room file: takes the comments in it, then the lines appended
// to it. The file is read from its end backwards, only as far as the
// newest CommentStore.Capacity comments reach, so the first pick after
// "start:" comes at once whatever the file's size.
using System;
using System.Collections.Generic;
using System.IO;

namespace Quendo
{
    sealed class RoomFollower
    {
        // A longer line is dropped (with what follows it up to its "\n").
        public const int MaxLineBytes = 16 * 1024;
        const int BlockBytes = 256 * 1024;

        public enum PollResult { Ok, Missing, Reset }

        readonly string path;
        bool first = true;
        long offset;
        string identity;
        // An unfinished last line waiting for its "\n", or one being dropped.
        byte[] partial = new byte[0];
        bool skippingLongLine;

        public RoomFollower(string path)
        {
            this.path = path;
        }

        public string Path { get { return path; } }

        // Adds the comments of the lines that are new since the last call.
        // The first call takes every line, the last one even without its
        // "\n"; later calls take only finished lines. A file that became
        // shorter, or a different file, empties `comments`, is read again
        // from its start and reports Reset. Missing: the file cannot be
        // opened as a regular file (`problem` says why).
        public PollResult Poll(CommentStore comments, out string problem)
        {
            using (OpenedFile opened = SafeFiles.Current.OpenToRead(path, out problem))
            {
                if (opened == null) return PollResult.Missing;
                long length = opened.Stream.Length;
                PollResult result = PollResult.Ok;
                if (!first && (opened.Identity != identity || length < offset))
                {
                    Restart(comments);
                    result = PollResult.Reset;
                }
                identity = opened.Identity;
                bool firstRead = first;
                first = false;
                if (length > offset && ReadBackwards(opened.Stream, offset, length, firstRead, comments))
                    offset = length;
                return result;
            }
        }

        // Forgets what was read: the next poll reads the file from its start.
        public void Restart(CommentStore comments)
        {
            comments.Clear();
            first = true;
            offset = 0;
            partial = new byte[0];
            skippingLongLine = false;
        }

        // Reads [from, to) from its end towards `from`, collecting finished
        // lines newest first until the store would drop the older ones
        // anyway. Then adds them oldest first. False when the file ended
        // early (it is being shortened: the next poll starts again).
        bool ReadBackwards(FileStream stream, long from, long to, bool takeUnfinished,
                           CommentStore comments)
        {
            var newestFirst = new List<Comment>();
            long newestBytes = 0;
            int counted = 0;  // of newestFirst, in newestBytes
            // The bytes of the line being assembled backwards, last piece first.
            var pieces = new List<byte[]>();
            int pieceBytes = 0;
            bool tooLong = false;
            bool atTail = true;  // the segment being assembled ends at `to`
            byte[] newPartial = null;
            bool newSkipping = false;
            bool full = false;
            long blockEnd = to;
            var block = new byte[(int)Math.Min(BlockBytes, to - from)];

            while (blockEnd > from && !full)
            {
                long blockStart = Math.Max(from, blockEnd - block.Length);
                int size = (int)(blockEnd - blockStart);
                stream.Seek(blockStart, SeekOrigin.Begin);
                int got = 0;
                while (got < size)
                {
                    int n = stream.Read(block, got, size - got);
                    if (n <= 0) return false;
                    got += n;
                }
                int segmentEnd = size;
                for (int i = size - 1; i >= 0 && !full; --i)
                {
                    if (block[i] != (byte)'\n') continue;
                    AddPiece(pieces, ref pieceBytes, ref tooLong, block, i + 1, segmentEnd - i - 1);
                    if (atTail) TakeTail(pieces, pieceBytes, tooLong, takeUnfinished, newestFirst,
                                         ref newPartial, ref newSkipping);
                    else if (!tooLong) TakeLine(Join(pieces, pieceBytes), newestFirst);
                    atTail = false;
                    pieces.Clear();
                    pieceBytes = 0;
                    tooLong = false;
                    segmentEnd = i;
                    while (counted < newestFirst.Count) newestBytes += CommentStore.SizeOf(newestFirst[counted++]);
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
                if (atTail) TakeTail(pieces, pieceBytes, dropped, takeUnfinished, newestFirst,
                                     ref newPartial, ref newSkipping);
                else if (!dropped) TakeLine(Join(pieces, pieceBytes), newestFirst);
            }
            // The line unfinished at the last poll has been finished, or
            // continued into the new tail, or dropped with what was too old.
            partial = newPartial ?? new byte[0];
            skippingLongLine = newSkipping;
            newestFirst.Reverse();
            comments.AddRange(newestFirst);
            return true;
        }

        // The segment that ends at the end of the file, without its "\n":
        // a comment on the first read, else the start of a line that is
        // still being written. A line too long is dropped, and so is the
        // rest of it that comes later.
        static void TakeTail(List<byte[]> pieces, int pieceBytes, bool tooLong, bool takeUnfinished,
                             List<Comment> newestFirst, ref byte[] newPartial, ref bool newSkipping)
        {
            newSkipping = tooLong;
            newPartial = new byte[0];
            if (tooLong) return;
            if (takeUnfinished) TakeLine(Join(pieces, pieceBytes), newestFirst);
            else newPartial = Join(pieces, pieceBytes);
        }

        static void TakeLine(byte[] line, List<Comment> newestFirst)
        {
            Comment comment = RoomLine.Parse(line, 0, line.Length);
            if (comment != null) newestFirst.Add(comment);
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

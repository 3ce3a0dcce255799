// How a room file's bytes are text. A byte-order mark at the file's start
// says UTF-8 or UTF-16 (little or big endian); without one the file is
// UTF-8 until it holds a line that is not valid UTF-8, and then all of it
// is GBK (code page 936, what Notepad saves on a Chinese system): GBK text
// is often valid UTF-8 too ("牛" is C5 A3, UTF-8's "ţ"), so no line can
// tell by itself. The reader decides for the file (IsNotUtf8) and says so
// (Decode). A line not valid in its encoding keeps what can be read,
// U+FFFD for the rest.
using System;
using System.Text;

namespace Quendo
{
    sealed class RoomEncoding
    {
        // Bytes at a file's start that may still become a byte-order mark.
        public const int LongestMark = 3;

        static readonly Encoding lenientUtf8 = new UTF8Encoding(false, false);
        static readonly Encoding littleUtf16 = new UnicodeEncoding(false, false, false);
        static readonly Encoding bigUtf16 = new UnicodeEncoding(true, false, false);
        static readonly object gbkGate = new object();
        static Encoding gbk;
        static bool gbkLooked;

        readonly Encoding declared;  // null: UTF-8, or GBK for the whole file
        readonly bool bigEndian;

        public readonly string Name;
        public readonly int MarkBytes;
        public readonly int UnitBytes;

        // Set once the file was read as GBK, or would have been.
        public bool MetNonUtf8 { get; private set; }
        public bool GbkMissing { get; private set; }

        RoomEncoding(string name, int markBytes, int unitBytes, Encoding declared, bool bigEndian)
        {
            Name = name;
            MarkBytes = markBytes;
            UnitBytes = unitBytes;
            this.declared = declared;
            this.bigEndian = bigEndian;
        }

        // The encoding of a file whose first `count` bytes are these; null
        // while they are too few to tell (the start of a mark).
        public static RoomEncoding FromStart(byte[] start, int count)
        {
            if (StartsWith(start, count, 0xEF, 0xBB, 0xBF))
                return new RoomEncoding("UTF-8 (it starts with a byte-order mark)", 3, 1, lenientUtf8, false);
            if (StartsWith(start, count, 0xFF, 0xFE))
                return new RoomEncoding("UTF-16LE (it starts with a byte-order mark)", 2, 2, littleUtf16, false);
            if (StartsWith(start, count, 0xFE, 0xFF))
                return new RoomEncoding("UTF-16BE (it starts with a byte-order mark)", 2, 2, bigUtf16, true);
            if (count < LongestMark && IsMarkStart(start, count)) return null;
            return new RoomEncoding("UTF-8", 0, 1, null, false);
        }

        // Whether the unit at `at` (a multiple of UnitBytes from the text's
        // start) is a line feed.
        public bool IsLineFeed(byte[] data, int at)
        {
            if (UnitBytes == 1) return data[at] == (byte)'\n';
            return bigEndian ? data[at] == 0 && data[at + 1] == (byte)'\n'
                             : data[at] == (byte)'\n' && data[at + 1] == 0;
        }

        // Whether this line makes a file without a mark GBK.
        public bool IsNotUtf8(byte[] data, int start, int count)
        {
            return declared == null && !IsValidUtf8(data, start, count);
        }

        // A line of a file decided to be GBK (`gbkFile`) or not; a file
        // with a mark is what its mark says.
        public string Decode(byte[] data, int start, int count, bool gbkFile)
        {
            if (declared != null) return declared.GetString(data, start, count);
            if (!gbkFile) return lenientUtf8.GetString(data, start, count);
            MetNonUtf8 = true;
            Encoding fallback = Gbk();
            if (fallback == null)
            {
                GbkMissing = true;
                return lenientUtf8.GetString(data, start, count);
            }
            return fallback.GetString(data, start, count);
        }

        // Strict UTF-8: no overlong form, no surrogate, nothing above
        // U+10FFFF, no cut sequence.
        public static bool IsValidUtf8(byte[] data, int start, int count)
        {
            int end = start + count;
            int i = start;
            while (i < end)
            {
                byte b = data[i];
                if (b < 0x80)
                {
                    ++i;
                    continue;
                }
                int more;
                byte low = 0x80, high = 0xBF;  // the bounds of the second byte
                if (b >= 0xC2 && b <= 0xDF) more = 1;
                else if (b >= 0xE0 && b <= 0xEF)
                {
                    more = 2;
                    if (b == 0xE0) low = 0xA0;
                    else if (b == 0xED) high = 0x9F;
                }
                else if (b >= 0xF0 && b <= 0xF4)
                {
                    more = 3;
                    if (b == 0xF0) low = 0x90;
                    else if (b == 0xF4) high = 0x8F;
                }
                else return false;
                if (end - i <= more) return false;
                if (data[i + 1] < low || data[i + 1] > high) return false;
                for (int k = 2; k <= more; ++k)
                    if (data[i + k] < 0x80 || data[i + k] > 0xBF) return false;
                i += more + 1;
            }
            return true;
        }

        static Encoding Gbk()
        {
            lock (gbkGate)
            {
                if (!gbkLooked)
                {
                    gbkLooked = true;
                    try
                    {
                        gbk = Encoding.GetEncoding(936);
                    }
                    catch (Exception)
                    {
                        // Not installed (Mono's I18N.CJK): read as UTF-8.
                        gbk = null;
                    }
                }
                return gbk;
            }
        }

        static bool StartsWith(byte[] data, int count, params byte[] mark)
        {
            if (count < mark.Length) return false;
            for (int i = 0; i < mark.Length; ++i)
                if (data[i] != mark[i]) return false;
            return true;
        }

        static bool IsMarkStart(byte[] data, int count)
        {
            foreach (byte[] mark in new[] { new byte[] { 0xEF, 0xBB, 0xBF }, new byte[] { 0xFF, 0xFE },
                                            new byte[] { 0xFE, 0xFF } })
            {
                bool prefix = count < mark.Length;
                for (int i = 0; i < count && prefix; ++i) prefix = data[i] == mark[i];
                if (prefix) return true;
            }
            return false;
        }
    }
}

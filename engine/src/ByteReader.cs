// A read buffer over a connection's stream. An HTTP answer's head, the
// WebSocket frames after the handshake and a raw packet stream are all read
// through it, so bytes that arrived together with the end of a header are
// kept for what follows.
using System;
using System.IO;
using System.Text;

namespace Quendo
{
    // A peer that broke its protocol: the message is the log line's reason.
    class WireException : Exception
    {
        public WireException(string message) : base(message) { }
    }

    sealed class ByteReader
    {
        readonly Stream stream;
        readonly byte[] buffer;
        int start, end;

        public ByteReader(Stream stream) : this(stream, 65536) { }

        public ByteReader(Stream stream, int bufferBytes)
        {
            this.stream = stream;
            buffer = new byte[bufferBytes];
        }

        public int Buffered { get { return end - start; } }

        // At least one more byte in the buffer; false at the stream's end.
        bool Fill()
        {
            if (start < end) return true;
            start = end = 0;
            int got = stream.Read(buffer, 0, buffer.Length);
            if (got <= 0) return false;
            end = got;
            return true;
        }

        // The next byte, or -1 at the stream's end.
        public int ReadByte()
        {
            if (!Fill()) return -1;
            return buffer[start++];
        }

        // Some bytes (what is buffered first), 0 only at the stream's end.
        public int Read(byte[] into, int offset, int count)
        {
            if (count == 0) return 0;
            if (start == end)
            {
                // A large read goes straight to the caller's array.
                if (count >= buffer.Length) return stream.Read(into, offset, count);
                if (!Fill()) return 0;
            }
            int n = Math.Min(count, end - start);
            Buffer.BlockCopy(buffer, start, into, offset, n);
            start += n;
            return n;
        }

        // Exactly `count` bytes; EndOfStreamException when the stream ends first.
        public void ReadExactly(byte[] into, int offset, int count)
        {
            while (count > 0)
            {
                int got = Read(into, offset, count);
                if (got <= 0) throw new EndOfStreamException("the connection ended in the middle of a message");
                offset += got;
                count -= got;
            }
        }

        // A header block up to and including its empty line (CR LF CR LF,
        // or a bare LF LF), as Latin-1 text; null when the stream ends
        // before its first byte. WireException past `maxBytes`.
        public string ReadHeaderBlock(int maxBytes, string what)
        {
            var head = new StringBuilder();
            int lineLength = 0;
            while (true)
            {
                int b = ReadByte();
                if (b < 0)
                {
                    if (head.Length == 0) return null;
                    throw new WireException("the connection ended inside " + what);
                }
                if (head.Length >= maxBytes)
                    throw new WireException(what + " is longer than " + maxBytes + " bytes");
                head.Append((char)b);
                if (b == '\n')
                {
                    if (lineLength == 0) return head.ToString();
                    lineLength = 0;
                }
                else if (b != '\r')
                {
                    ++lineLength;
                }
            }
        }

        // One line without its CR LF (at most `maxBytes`), for chunk sizes.
        public string ReadLine(int maxBytes, string what)
        {
            var line = new StringBuilder();
            while (true)
            {
                int b = ReadByte();
                if (b < 0) throw new WireException("the connection ended inside " + what);
                if (b == '\n') return line.ToString().TrimEnd('\r');
                if (line.Length >= maxBytes) throw new WireException(what + " is longer than " + maxBytes + " bytes");
                line.Append((char)b);
            }
        }
    }
}

// An HTTP/1.1 GET on a connection of its own ("Connection: close"), its
// answer bounded: 16 KiB of head, 1 MiB of body, whether it comes with a
// length, in chunks or until the connection ends. Nothing compressed is
// asked for, and a compressed answer is refused.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Quendo
{
    sealed class HttpAnswer
    {
        public readonly int Status;
        public readonly string Body;

        public HttpAnswer(int status, string body)
        {
            Status = status;
            Body = body;
        }
    }

    static class HttpGet
    {
        public const int MaxHeadBytes = 16384;
        public const int MaxBodyBytes = 1 << 20;
        const int MaxChunkLineBytes = 1024;

        static readonly Encoding utf8 = new UTF8Encoding(false, false);

        // `target` is the path and query; `headers` are "Name: value" lines.
        public static HttpAnswer Send(NetConnection connection, string target, IEnumerable<string> headers)
        {
            var request = new StringBuilder();
            request.Append("GET ").Append(target).Append(" HTTP/1.1\r\n");
            request.Append("Host: ").Append(connection.Host).Append("\r\n");
            foreach (string header in headers) request.Append(header).Append("\r\n");
            request.Append("Accept-Encoding: identity\r\nConnection: close\r\n\r\n");
            byte[] bytes = utf8.GetBytes(request.ToString());
            connection.Stream.Write(bytes, 0, bytes.Length);

            ByteReader reader = connection.Reader;
            string head = reader.ReadHeaderBlock(MaxHeadBytes, "the HTTP answer's head");
            if (head == null) throw new WireException("the server closed the connection without an answer");
            string[] lines = head.Replace("\r\n", "\n").Split('\n');
            string[] status = lines[0].Split(new[] { ' ' }, 3);
            int code;
            if (status.Length < 2 || !status[0].StartsWith("HTTP/1.", StringComparison.Ordinal) ||
                status[1].Length != 3 || !int.TryParse(status[1], NumberStyles.None, CultureInfo.InvariantCulture, out code))
                throw new WireException("the answer is not HTTP");
            Dictionary<string, string> fields = WebSocketClient.HeaderFields(lines);
            string encoding = WebSocketClient.Field(fields, "content-encoding");
            if (encoding != null && !string.Equals(encoding, "identity", StringComparison.OrdinalIgnoreCase))
                throw new WireException("the answer is compressed (" + WebSocketClient.Shown(encoding) + "), which was not asked for");
            string transfer = WebSocketClient.Field(fields, "transfer-encoding");
            string lengthText = WebSocketClient.Field(fields, "content-length");
            byte[] body;
            if (transfer != null)
            {
                if (!string.Equals(transfer.Trim(), "chunked", StringComparison.OrdinalIgnoreCase))
                    throw new WireException("the answer's transfer coding \"" + WebSocketClient.Shown(transfer) + "\" is unknown");
                body = ReadChunks(reader);
            }
            else if (lengthText != null)
            {
                long length;
                if (!long.TryParse(lengthText, NumberStyles.None, CultureInfo.InvariantCulture, out length))
                    throw new WireException("the answer's Content-Length \"" + WebSocketClient.Shown(lengthText) + "\" is not a number");
                if (length > MaxBodyBytes) throw TooLarge();
                body = new byte[length];
                reader.ReadExactly(body, 0, (int)length);
            }
            else
            {
                body = ReadToEnd(reader);
            }
            return new HttpAnswer(code, utf8.GetString(body));
        }

        static WireException TooLarge()
        {
            return new WireException("the answer is larger than " + MaxBodyBytes + " bytes");
        }

        static byte[] ReadChunks(ByteReader reader)
        {
            var body = new List<byte>();
            while (true)
            {
                string line = reader.ReadLine(MaxChunkLineBytes, "a chunk's size");
                int semicolon = line.IndexOf(';');
                string sizeText = (semicolon >= 0 ? line.Substring(0, semicolon) : line).Trim();
                long size;
                if (sizeText.Length == 0 || sizeText.Length > 8 ||
                    !long.TryParse(sizeText, NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture, out size))
                    throw new WireException("a chunk's size \"" + WebSocketClient.Shown(sizeText) + "\" is not a hex number");
                if (size == 0) break;
                if (body.Count + size > MaxBodyBytes) throw TooLarge();
                var chunk = new byte[size];
                reader.ReadExactly(chunk, 0, (int)size);
                body.AddRange(chunk);
                if (reader.ReadLine(MaxChunkLineBytes, "a chunk's end").Length != 0)
                    throw new WireException("a chunk is longer than its size says");
            }
            // Trailer fields, up to the empty line.
            int trailer = 0;
            while (reader.ReadLine(MaxChunkLineBytes, "the answer's trailer").Length != 0)
                if (++trailer > 64) throw new WireException("the answer's trailer is too long");
            return body.ToArray();
        }

        static byte[] ReadToEnd(ByteReader reader)
        {
            var body = new List<byte>();
            var piece = new byte[16384];
            int got;
            while ((got = reader.Read(piece, 0, piece.Length)) > 0)
            {
                if (body.Count + got > MaxBodyBytes) throw TooLarge();
                for (int i = 0; i < got; ++i) body.Add(piece[i]);
            }
            return body.ToArray();
        }
    }
}

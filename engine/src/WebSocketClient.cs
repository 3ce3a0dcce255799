// A WebSocket client (RFC 6455) over a connected stream, plain or TLS:
// .NET Framework 4.0 has none. The opening handshake with its key check,
// masked client frames, messages in fragments, ping answered by pong,
// the closing handshake, and a bound of 1 MiB on a frame and on a message.
// No extension and no subprotocol is asked for, so a server that names one
// fails the handshake.
//
// Sends may come from any thread (a heartbeat timer beside the reader);
// Receive belongs to one thread.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Security.Cryptography;
using System.Text;

namespace Quendo
{
    enum WebSocketOpcode { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 }

    // A protocol fault: the close code sent to the peer, and why.
    sealed class WebSocketException : WireException
    {
        public readonly int CloseCode;

        public WebSocketException(int closeCode, string message) : base(message)
        {
            CloseCode = closeCode;
        }
    }

    sealed class WebSocketMessage
    {
        public readonly bool Text;
        public readonly byte[] Data;

        public WebSocketMessage(bool text, byte[] data)
        {
            Text = text;
            Data = data;
        }
    }

    // The frame format on its own, both roles, so a test's server can use it.
    static class WebSocketFrames
    {
        public const int ProtocolError = 1002;
        public const int TooBig = 1009;

        // One frame: FIN, the opcode, the length in its shortest form and,
        // with `mask` (4 bytes: a client's), the payload masked by it.
        public static byte[] Encode(WebSocketOpcode opcode, bool fin, byte[] payload, int offset, int count, byte[] mask)
        {
            int lengthBytes = count < 126 ? 0 : count <= 0xFFFF ? 2 : 8;
            int head = 2 + lengthBytes + (mask != null ? 4 : 0);
            var frame = new byte[head + count];
            frame[0] = (byte)((fin ? 0x80 : 0) | (int)opcode);
            frame[1] = (byte)((mask != null ? 0x80 : 0) | (lengthBytes == 0 ? count : lengthBytes == 2 ? 126 : 127));
            for (int i = 0; i < lengthBytes; ++i)
                frame[2 + i] = (byte)((long)count >> (8 * (lengthBytes - 1 - i)));
            if (mask != null)
            {
                Buffer.BlockCopy(mask, 0, frame, 2 + lengthBytes, 4);
                for (int i = 0; i < count; ++i) frame[head + i] = (byte)(payload[offset + i] ^ mask[i & 3]);
            }
            else if (count > 0)
            {
                Buffer.BlockCopy(payload, offset, frame, head, count);
            }
            return frame;
        }

        // The next frame's header and payload (unmasked). `fromClient`: the
        // frame must be masked (a server reading), else it must not be.
        // Null when the stream ends before a frame begins.
        public static bool Read(ByteReader reader, bool fromClient, int maxPayload,
                                out bool fin, out WebSocketOpcode opcode, out byte[] payload)
        {
            fin = false;
            opcode = WebSocketOpcode.Continuation;
            payload = null;
            int b0 = reader.ReadByte();
            if (b0 < 0) return false;
            int b1 = reader.ReadByte();
            if (b1 < 0) throw new EndOfStreamException("the connection ended inside a frame's header");
            fin = (b0 & 0x80) != 0;
            int code = b0 & 0x0F;
            if ((b0 & 0x70) != 0) throw new WebSocketException(ProtocolError, "a frame has reserved bits set, though no extension was agreed");
            if (code > 2 && code < 8 || code > 10)
                throw new WebSocketException(ProtocolError, "a frame has the unknown opcode " + code);
            opcode = (WebSocketOpcode)code;
            bool masked = (b1 & 0x80) != 0;
            if (masked != fromClient)
                throw new WebSocketException(ProtocolError, fromClient ? "a client's frame is not masked" : "a frame from the server is masked");
            long length = b1 & 0x7F;
            var extended = new byte[8];
            if (length == 126)
            {
                reader.ReadExactly(extended, 0, 2);
                length = (extended[0] << 8) | extended[1];
            }
            else if (length == 127)
            {
                reader.ReadExactly(extended, 0, 8);
                if ((extended[0] & 0x80) != 0) throw new WebSocketException(ProtocolError, "a frame's 64-bit length has its top bit set");
                length = 0;
                for (int i = 0; i < 8; ++i) length = (length << 8) | extended[i];
            }
            if (code >= 8 && (!fin || length > 125))
                throw new WebSocketException(ProtocolError, "a control frame is fragmented or longer than 125 bytes");
            if (length > maxPayload)
                throw new WebSocketException(TooBig, "a frame of " + length + " bytes is larger than " + maxPayload);
            var mask = new byte[4];
            if (masked) reader.ReadExactly(mask, 0, 4);
            payload = new byte[length];
            reader.ReadExactly(payload, 0, (int)length);
            if (masked)
                for (int i = 0; i < payload.Length; ++i) payload[i] ^= mask[i & 3];
            return true;
        }

        // The Sec-WebSocket-Accept of a key.
        public static string AcceptOf(string key)
        {
            using (SHA1 sha1 = SHA1.Create())
                return Convert.ToBase64String(sha1.ComputeHash(
                    Encoding.ASCII.GetBytes(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")));
        }

        // Close codes a peer may send (RFC 6455 7.4): 1000-1003, 1007-1011,
        // and those of libraries and applications, 3000-4999.
        public static bool IsValidCloseCode(int code)
        {
            return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1011) || (code >= 3000 && code <= 4999);
        }
    }

    sealed class WebSocketClient
    {
        public const int MaxMessageBytes = 1 << 20;
        const int MaxHeaderBytes = 16384;

        static readonly Encoding strictUtf8 = new UTF8Encoding(false, true);

        readonly Stream stream;
        readonly ByteReader reader;
        readonly object sendGate = new object();
        readonly RandomNumberGenerator random = RandomNumberGenerator.Create();
        bool closeSent;

        public WebSocketClient(Stream stream, ByteReader reader)
        {
            this.stream = stream;
            this.reader = reader;
        }

        // The close code the server sent (0 for none), once Receive returned null.
        public int CloseCode { get; private set; }
        public string CloseReason { get; private set; }

        // The opening handshake for `path` on `hostHeader` ("host" or
        // "host:port"), with `extraHeaders` ("Name: value") added.
        public void Open(string hostHeader, string path, IEnumerable<string> extraHeaders)
        {
            var nonce = new byte[16];
            random.GetBytes(nonce);
            string key = Convert.ToBase64String(nonce);
            var request = new StringBuilder();
            request.Append("GET ").Append(path).Append(" HTTP/1.1\r\n");
            request.Append("Host: ").Append(hostHeader).Append("\r\n");
            request.Append("Upgrade: websocket\r\nConnection: Upgrade\r\n");
            request.Append("Sec-WebSocket-Key: ").Append(key).Append("\r\n");
            request.Append("Sec-WebSocket-Version: 13\r\n");
            if (extraHeaders != null)
                foreach (string header in extraHeaders) request.Append(header).Append("\r\n");
            request.Append("\r\n");
            byte[] bytes = Encoding.ASCII.GetBytes(request.ToString());
            lock (sendGate) stream.Write(bytes, 0, bytes.Length);

            string head = reader.ReadHeaderBlock(MaxHeaderBytes, "the WebSocket handshake's answer");
            if (head == null) throw new WireException("the server closed the connection instead of the WebSocket handshake");
            string[] lines = head.Replace("\r\n", "\n").Split('\n');
            string[] status = lines[0].Split(new[] { ' ' }, 3);
            if (status.Length < 2 || !status[0].StartsWith("HTTP/1.", StringComparison.Ordinal))
                throw new WireException("the WebSocket handshake's answer is not HTTP");
            if (status[1] != "101")
                throw new WireException("the server refused the WebSocket handshake with HTTP " + Shown(status[1]));
            Dictionary<string, string> headers = HeaderFields(lines);
            if (!string.Equals(Field(headers, "upgrade"), "websocket", StringComparison.OrdinalIgnoreCase))
                throw new WireException("the WebSocket handshake's answer does not upgrade to websocket");
            if (!HasToken(Field(headers, "connection"), "upgrade"))
                throw new WireException("the WebSocket handshake's answer lacks \"Connection: Upgrade\"");
            if (Field(headers, "sec-websocket-accept") != WebSocketFrames.AcceptOf(key))
                throw new WireException("the WebSocket handshake's Sec-WebSocket-Accept does not match the key sent");
            if (Field(headers, "sec-websocket-extensions") != null)
                throw new WireException("the server chose a WebSocket extension that was not asked for");
            if (Field(headers, "sec-websocket-protocol") != null)
                throw new WireException("the server chose a WebSocket subprotocol that was not asked for");
        }

        // The next data message, its fragments joined, pings answered on
        // the way; null once the server closed (its close answered).
        // WebSocketException when the server broke the protocol (a close
        // frame with its code was sent back first).
        public WebSocketMessage Receive()
        {
            MemoryStream pieces = null;
            bool text = false;
            while (true)
            {
                bool fin;
                WebSocketOpcode opcode;
                byte[] payload;
                try
                {
                    if (!WebSocketFrames.Read(reader, false, MaxMessageBytes, out fin, out opcode, out payload))
                        throw new EndOfStreamException("the server closed the connection without a closing handshake");
                }
                catch (WebSocketException e)
                {
                    throw Fail(e.CloseCode, e.Message);
                }
                switch (opcode)
                {
                    case WebSocketOpcode.Ping:
                        Send(WebSocketOpcode.Pong, payload);
                        continue;
                    case WebSocketOpcode.Pong:
                        continue;
                    case WebSocketOpcode.Close:
                        TakeClose(payload);
                        return null;
                    case WebSocketOpcode.Continuation:
                        if (pieces == null) throw Fail(WebSocketFrames.ProtocolError, "a continuation frame came with no message begun");
                        break;
                    default:
                        if (pieces != null) throw Fail(WebSocketFrames.ProtocolError, "a new message began inside a fragmented one");
                        pieces = new MemoryStream();
                        text = opcode == WebSocketOpcode.Text;
                        break;
                }
                if (pieces.Length + payload.Length > MaxMessageBytes)
                    throw Fail(WebSocketFrames.TooBig, "a message is larger than " + MaxMessageBytes + " bytes");
                pieces.Write(payload, 0, payload.Length);
                if (!fin) continue;
                byte[] data = pieces.ToArray();
                if (text && !IsUtf8(data, 0, data.Length))
                    throw Fail(1007, "a text message is not valid UTF-8");
                return new WebSocketMessage(text, data);
            }
        }

        public void SendBinary(byte[] data) { Send(WebSocketOpcode.Binary, data); }

        public void SendText(string text) { Send(WebSocketOpcode.Text, Encoding.UTF8.GetBytes(text)); }

        // A close frame, once (a later call does nothing); code 0 sends none.
        public void Close(int code)
        {
            byte[] body = code == 0 ? new byte[0] : new[] { (byte)(code >> 8), (byte)code };
            lock (sendGate)
            {
                if (closeSent) return;
                closeSent = true;
                WriteFrame(WebSocketOpcode.Close, body);
            }
        }

        void Send(WebSocketOpcode opcode, byte[] payload)
        {
            lock (sendGate)
            {
                // After a close frame nothing more may be sent.
                if (closeSent) return;
                WriteFrame(opcode, payload);
            }
        }

        // Under sendGate.
        void WriteFrame(WebSocketOpcode opcode, byte[] payload)
        {
            var mask = new byte[4];
            random.GetBytes(mask);
            byte[] frame = WebSocketFrames.Encode(opcode, true, payload, 0, payload.Length, mask);
            stream.Write(frame, 0, frame.Length);
        }

        void TakeClose(byte[] payload)
        {
            if (payload.Length == 1) throw Fail(WebSocketFrames.ProtocolError, "a close frame of one byte");
            int code = payload.Length >= 2 ? (payload[0] << 8) | payload[1] : 0;
            if (payload.Length >= 2 && !WebSocketFrames.IsValidCloseCode(code))
                throw Fail(WebSocketFrames.ProtocolError, "a close frame with the code " + code + ", which may not be sent");
            if (!IsUtf8(payload, 2, Math.Max(0, payload.Length - 2)))
                throw Fail(1007, "a close frame's reason is not valid UTF-8");
            CloseCode = code;
            CloseReason = payload.Length > 2 ? strictUtf8.GetString(payload, 2, payload.Length - 2) : "";
            try
            {
                Close(code);
            }
            catch (Exception)
            {
                // The server may be gone already: it closed first.
            }
        }

        // Sends the close code (if the connection still takes it) and gives
        // the exception for the caller to throw.
        WebSocketException Fail(int code, string why)
        {
            try
            {
                Close(code);
            }
            catch (Exception)
            {
            }
            return new WebSocketException(code, why);
        }

        static bool IsUtf8(byte[] data, int offset, int count)
        {
            try
            {
                strictUtf8.GetCharCount(data, offset, count);
                return true;
            }
            catch (ArgumentException)
            {
                return false;
            }
        }

        // Header names in lower case; a field given twice keeps both values.
        internal static Dictionary<string, string> HeaderFields(string[] lines)
        {
            var headers = new Dictionary<string, string>(StringComparer.Ordinal);
            for (int i = 1; i < lines.Length; ++i)
            {
                int colon = lines[i].IndexOf(':');
                if (colon <= 0) continue;
                string name = lines[i].Substring(0, colon).Trim().ToLowerInvariant();
                string value = lines[i].Substring(colon + 1).Trim();
                string before;
                headers[name] = headers.TryGetValue(name, out before) ? before + ", " + value : value;
            }
            return headers;
        }

        internal static string Field(Dictionary<string, string> headers, string name)
        {
            string value;
            return headers.TryGetValue(name, out value) ? value : null;
        }

        static bool HasToken(string list, string token)
        {
            if (list == null) return false;
            foreach (string part in list.Split(','))
                if (string.Equals(part.Trim(), token, StringComparison.OrdinalIgnoreCase)) return true;
            return false;
        }

        internal static string Shown(string text)
        {
            return TextRules.Clip(text ?? "", 40).Replace('\r', ' ').Replace('\n', ' ');
        }
    }
}

// Douyu's danmu wire format. A message is STT text: "key@=value/" items,
// "@" written "@A" and "/" written "@S" inside keys and values (a nested
// value is serialised and then escaped once more, so it stays one value
// here). A frame carries one message: two equal little-endian 32-bit
// lengths (each counting what follows the first: the second length, the
// type, the message and its NUL), a 16-bit type (689 from a client, 690
// from the server), an encryption and a reserved byte (both 0), the
// UTF-8 message and a NUL.
using System;
using System.Collections.Generic;
using System.Text;

namespace Quendo
{
    static class Stt
    {
        public static string Escape(string text)
        {
            return text.Replace("@", "@A").Replace("/", "@S");
        }

        // One message's items: "key@=value/"..., escaped.
        public static string Encode(params string[] keysAndValues)
        {
            var message = new StringBuilder();
            for (int i = 0; i + 1 < keysAndValues.Length; i += 2)
                message.Append(Escape(keysAndValues[i])).Append("@=").Append(Escape(keysAndValues[i + 1])).Append('/');
            return message.ToString();
        }

        // The items of a message, unescaped once; a key given twice keeps
        // its last value. Null and why for an item without "@=" or with an
        // "@" that starts no escape.
        public static Dictionary<string, string> Decode(string message, out string problem)
        {
            var items = new Dictionary<string, string>(StringComparer.Ordinal);
            problem = null;
            foreach (string item in message.Split('/'))
            {
                if (item.Length == 0) continue;
                int separator = item.IndexOf("@=", StringComparison.Ordinal);
                if (separator < 0)
                {
                    problem = "an STT item without \"@=\"";
                    return null;
                }
                string key = Unescape(item.Substring(0, separator));
                string value = Unescape(item.Substring(separator + 2));
                if (key == null || value == null)
                {
                    problem = "an STT item with an \"@\" that is neither \"@A\" nor \"@S\"";
                    return null;
                }
                items[key] = value;
            }
            return items;
        }

        static string Unescape(string text)
        {
            if (text.IndexOf('@') < 0) return text;
            var plain = new StringBuilder(text.Length);
            for (int i = 0; i < text.Length; ++i)
            {
                if (text[i] != '@')
                {
                    plain.Append(text[i]);
                    continue;
                }
                if (i + 1 >= text.Length) return null;
                char next = text[++i];
                if (next == 'A') plain.Append('@');
                else if (next == 'S') plain.Append('/');
                else return null;
            }
            return plain.ToString();
        }
    }

    static class DouyuFrame
    {
        public const int ClientType = 689;
        public const int ServerType = 690;
        public const int HeaderBytes = 12;
        public const int MaxFrameBytes = 1 << 20;

        public static byte[] Encode(string message, int type)
        {
            byte[] body = Encoding.UTF8.GetBytes(message);
            int length = 8 + body.Length + 1;
            var frame = new byte[4 + length];
            PutInt32(frame, 0, length);
            PutInt32(frame, 4, length);
            frame[8] = (byte)type;
            frame[9] = (byte)(type >> 8);
            Buffer.BlockCopy(body, 0, frame, HeaderBytes, body.Length);
            return frame;
        }

        // The whole frame's size (4 + its length) from a header at
        // `offset`; WireException when the header is impossible.
        public static int SizeAt(byte[] data, int offset)
        {
            int first = GetInt32(data, offset), second = GetInt32(data, offset + 4);
            if (first != second)
                throw new WireException("a frame's two lengths differ (" + (uint)first + " and " + (uint)second + ")");
            if (first < 9 || first > MaxFrameBytes)
                throw new WireException("a frame's length " + (uint)first + " is not 9 to " + MaxFrameBytes);
            return 4 + first;
        }

        public static int TypeAt(byte[] data, int offset)
        {
            return data[offset + 8] | (data[offset + 9] << 8);
        }

        static void PutInt32(byte[] data, int offset, int value)
        {
            for (int i = 0; i < 4; ++i) data[offset + i] = (byte)(value >> (8 * i));
        }

        static int GetInt32(byte[] data, int offset)
        {
            return data[offset] | data[offset + 1] << 8 | data[offset + 2] << 16 | data[offset + 3] << 24;
        }
    }
}

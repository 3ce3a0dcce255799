// Bilibili live's danmu packets, the same over WebSocket and raw TCP: a
// 16-byte big-endian header (the packet's length with the header, the
// header's length, a version, an operation, a sequence number) and a body.
// Version 0 and 1 bodies are plain (JSON, or a number); a version 2 body is
// a zlib stream holding further packets, which hold no bundle again.
//
// Bounds: a packet of more than 1 MiB, a header length other than 16 to
// the packet's length, a bundle inflating to more than 8 MiB or one whose
// packets do not fill it exactly is a WireException: the connection is
// closed.
using System;
using System.Collections.Generic;
using System.Text;

namespace Quendo
{
    sealed class BilibiliPacket
    {
        public const int HeaderBytes = 16;
        public const int MaxPacketBytes = 1 << 20;
        public const int MaxInflatedBytes = 8 << 20;

        public const int VersionPlain = 0;
        public const int VersionInteger = 1;
        public const int VersionZlib = 2;
        public const int VersionBrotli = 3;

        public const int OpHeartbeat = 2;
        public const int OpHeartbeatReply = 3;
        public const int OpMessage = 5;
        public const int OpAuth = 7;
        public const int OpAuthReply = 8;

        public readonly int Version;
        public readonly int Operation;
        public readonly byte[] Body;

        public BilibiliPacket(int version, int operation, byte[] body)
        {
            Version = version;
            Operation = operation;
            Body = body;
        }

        public static byte[] Encode(int version, int operation, byte[] body)
        {
            var packet = new byte[HeaderBytes + body.Length];
            PutUInt32(packet, 0, (uint)packet.Length);
            packet[4] = 0;
            packet[5] = HeaderBytes;
            packet[6] = (byte)(version >> 8);
            packet[7] = (byte)version;
            PutUInt32(packet, 8, (uint)operation);
            PutUInt32(packet, 12, 1);
            Buffer.BlockCopy(body, 0, packet, HeaderBytes, body.Length);
            return packet;
        }

        public static byte[] Encode(int version, int operation, string body)
        {
            return Encode(version, operation, Encoding.UTF8.GetBytes(body));
        }

        // The whole packet's length from its first 4 bytes, checked against
        // the bound, so a stream reader knows how much to wait for.
        public static int LengthAt(byte[] data, int offset)
        {
            uint length = GetUInt32(data, offset);
            if (length > MaxPacketBytes)
                throw new WireException("a packet of " + length + " bytes is larger than " + MaxPacketBytes);
            if (length < HeaderBytes)
                throw new WireException("a packet of " + length + " bytes is shorter than its header");
            return (int)length;
        }

        // The packets that fill data[offset, offset + count) exactly, the
        // bundles among them unpacked in place, in order.
        public static List<BilibiliPacket> Split(byte[] data, int offset, int count)
        {
            var packets = new List<BilibiliPacket>();
            SplitInto(data, offset, count, false, packets);
            return packets;
        }

        static void SplitInto(byte[] data, int offset, int count, bool inBundle, List<BilibiliPacket> packets)
        {
            int end = offset + count;
            while (offset < end)
            {
                if (end - offset < HeaderBytes)
                    throw new WireException(inBundle ? "a bundle ends inside a packet's header"
                                                     : "a message ends inside a packet's header");
                int length = LengthAt(data, offset);
                int headerLength = (data[offset + 4] << 8) | data[offset + 5];
                if (headerLength < HeaderBytes || headerLength > length)
                    throw new WireException("a packet's header length " + headerLength + " is not 16 to its length " + length);
                if (length > end - offset)
                    throw new WireException(inBundle ? "a bundle ends inside a packet" : "a message ends inside a packet");
                int version = (data[offset + 6] << 8) | data[offset + 7];
                int operation = (int)GetUInt32(data, offset + 8);
                int bodyLength = length - headerLength;
                if (version == VersionZlib && operation == OpMessage)
                {
                    if (inBundle) throw new WireException("a bundle holds another bundle");
                    byte[] inflated = Zlib.Inflate(data, offset + headerLength, bodyLength, MaxInflatedBytes);
                    SplitInto(inflated, 0, inflated.Length, true, packets);
                }
                else
                {
                    var body = new byte[bodyLength];
                    Buffer.BlockCopy(data, offset + headerLength, body, 0, bodyLength);
                    packets.Add(new BilibiliPacket(version, operation, body));
                }
                offset += length;
            }
        }

        static void PutUInt32(byte[] data, int offset, uint value)
        {
            data[offset] = (byte)(value >> 24);
            data[offset + 1] = (byte)(value >> 16);
            data[offset + 2] = (byte)(value >> 8);
            data[offset + 3] = (byte)value;
        }

        static uint GetUInt32(byte[] data, int offset)
        {
            return (uint)(data[offset] << 24 | data[offset + 1] << 16 | data[offset + 2] << 8 | data[offset + 3]);
        }
    }
}

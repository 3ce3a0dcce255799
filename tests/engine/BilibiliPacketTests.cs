// Bilibili's packet format and its zlib bundles: what a message splits
// into, and the faults that must close the connection.
using System;
using System.Collections.Generic;
using System.IO;
using System.IO.Compression;
using System.Text;
using NUnit.Framework;

namespace Quendo.Tests
{
    [TestFixture]
    public class BilibiliPacketTests
    {
        internal static byte[] ZlibOf(byte[] data)
        {
            var output = new MemoryStream();
            output.WriteByte(0x78);
            output.WriteByte(0x9C);
            using (var deflater = new DeflateStream(output, CompressionMode.Compress, true))
                deflater.Write(data, 0, data.Length);
            uint adler = Zlib.Adler32(data);
            foreach (int shift in new[] { 24, 16, 8, 0 }) output.WriteByte((byte)(adler >> shift));
            return output.ToArray();
        }

        internal static byte[] Join(params byte[][] parts)
        {
            var all = new MemoryStream();
            foreach (byte[] part in parts) all.Write(part, 0, part.Length);
            return all.ToArray();
        }

        static byte[] Command(string json)
        {
            return BilibiliPacket.Encode(BilibiliPacket.VersionPlain, BilibiliPacket.OpMessage, json);
        }

        static byte[] Bundle(byte[] packets)
        {
            return BilibiliPacket.Encode(BilibiliPacket.VersionZlib, BilibiliPacket.OpMessage, ZlibOf(packets));
        }

        static string Fault(byte[] message)
        {
            try
            {
                BilibiliPacket.Split(message, 0, message.Length);
                return null;
            }
            catch (WireException e)
            {
                return e.Message;
            }
        }

        [Test]
        public void TheHeaderIsBigEndianWithTheDocumentedFields()
        {
            // The heartbeat as the documents show it, byte for byte.
            byte[] heartbeat = BilibiliPacket.Encode(1, BilibiliPacket.OpHeartbeat, "[object Object]");
            Assert.AreEqual("0000001f001000010000000200000001" + "5b6f626a656374204f626a6563745d",
                            BitConverter.ToString(heartbeat).Replace("-", "").ToLowerInvariant());
            // Adler-32 of "Wikipedia" (RFC 1950's checksum, a known value).
            Assert.AreEqual(0x11E60398u, Zlib.Adler32(Encoding.ASCII.GetBytes("Wikipedia")));
        }

        [Test]
        public void PacketsAndBundlesSplitInOrder()
        {
            byte[] message = Join(
                Command("{\"cmd\":\"A\"}"),
                Bundle(Join(Command("{\"cmd\":\"B\"}"), Command("{\"cmd\":\"C\"}"),
                            BilibiliPacket.Encode(1, BilibiliPacket.OpHeartbeatReply, new byte[] { 0, 0, 9, 0xA2 }))),
                BilibiliPacket.Encode(1, BilibiliPacket.OpAuthReply, "{\"code\":0}"));
            List<BilibiliPacket> packets = BilibiliPacket.Split(message, 0, message.Length);
            var seen = new List<string>();
            foreach (BilibiliPacket p in packets)
                seen.Add(p.Operation + ":" + Encoding.UTF8.GetString(p.Body));
            CollectionAssert.AreEqual(new[] {
                "5:{\"cmd\":\"A\"}", "5:{\"cmd\":\"B\"}", "5:{\"cmd\":\"C\"}", "3:\0\0\t\uFFFD",
                "8:{\"code\":0}" }, seen);
            // A header longer than 16 bytes: its body starts after it.
            byte[] longHeader = Command("{}");
            var padded = new byte[longHeader.Length + 4];
            Buffer.BlockCopy(longHeader, 0, padded, 0, 16);
            Buffer.BlockCopy(longHeader, 16, padded, 20, longHeader.Length - 16);
            padded[3] = (byte)padded.Length;
            padded[5] = 20;
            Assert.AreEqual("{}", Encoding.UTF8.GetString(BilibiliPacket.Split(padded, 0, padded.Length)[0].Body));
        }

        [Test]
        public void BrokenPacketsAndBundlesAreFaults()
        {
            byte[] good = Command("{\"cmd\":\"A\"}");
            Func<byte[], Func<byte[], byte[]>, byte[]> changed = (packet, change) => change((byte[])packet.Clone());
            byte[] bombBody = ZlibOf(new byte[(8 << 20) + 1]);
            byte[] badChecksum = ZlibOf(Command("{}"));
            badChecksum[badChecksum.Length - 1] ^= 1;
            byte[] brokenDeflate = ZlibOf(Command("{\"cmd\":\"DANMU_MSG\"}"));
            for (int i = 2; i < brokenDeflate.Length - 4; ++i) brokenDeflate[i] = 0xFF;
            var cases = new[] {
                new { What = "a header cut short", Message = new byte[] { 0, 0, 0, 0x1A, 0, 0x10, 0 }, Fault = "inside a packet's header" },
                new { What = "a packet cut short", Message = changed(good, p => { Array.Resize(ref p, p.Length - 1); return p; }), Fault = "ends inside a packet" },
                new { What = "a length over 1 MiB", Message = changed(good, p => { p[0] = 0; p[1] = 0x10; p[2] = 0; p[3] = 1; return p; }), Fault = "larger than 1048576" },
                new { What = "a length below the header", Message = changed(good, p => { p[3] = 15; return p; }), Fault = "shorter than its header" },
                new { What = "a header length of 12", Message = changed(good, p => { p[5] = 12; return p; }), Fault = "header length 12" },
                new { What = "a header length past the packet", Message = changed(good, p => { p[4] = 1; return p; }), Fault = "header length 272" },
                new { What = "a zlib bomb", Message = BilibiliPacket.Encode(2, 5, bombBody), Fault = "more than 8388608" },
                new { What = "a bad zlib header", Message = BilibiliPacket.Encode(2, 5, new byte[] { 0x78, 0x9D, 1, 2, 3, 4, 5, 6 }), Fault = "bad header" },
                new { What = "a preset dictionary", Message = BilibiliPacket.Encode(2, 5, new byte[] { 0x78, 0xBB, 1, 2, 3, 4, 5, 6 }), Fault = "dictionary" },
                new { What = "a bad checksum", Message = BilibiliPacket.Encode(2, 5, badChecksum), Fault = "checksum" },
                new { What = "broken deflate data", Message = BilibiliPacket.Encode(2, 5, brokenDeflate), Fault = "zlib stream" },
                new { What = "zlib too short", Message = BilibiliPacket.Encode(2, 5, new byte[] { 0x78, 0x9C }), Fault = "too short" },
                new { What = "a bundle in a bundle", Message = Bundle(Bundle(good)), Fault = "another bundle" },
                new { What = "a bundle ending inside a packet", Message = BilibiliPacket.Encode(2, 5, ZlibOf(Join(good, new byte[] { 0, 0, 0 }))),
                      Fault = "bundle ends inside a packet's header" },
            };
            foreach (var c in cases) StringAssert.Contains(c.Fault, Fault(c.Message) ?? "(no fault)", c.What);
            Assert.IsNull(Fault(BilibiliPacket.Encode(2, 5, ZlibOf(new byte[0]))), "an empty bundle holds no packet");
        }
    }
}

// zlib streams (RFC 1950): a 2-byte header, raw deflate data and the
// Adler-32 of what it inflates to. The 4.0 API has only the raw deflate
// (DeflateStream); the header and the checksum are checked here, and the
// inflated size is bounded, so a small packet cannot inflate to gigabytes.
using System;
using System.IO;
using System.IO.Compression;

namespace Quendo
{
    static class Zlib
    {
        // The inflated bytes, at most `limit` of them; WireException for a
        // bad header or checksum, broken deflate data or more than `limit`.
        public static byte[] Inflate(byte[] data, int offset, int count, int limit)
        {
            if (count < 6) throw new WireException("a zlib stream of " + count + " bytes is too short");
            int cmf = data[offset], flg = data[offset + 1];
            if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0)
                throw new WireException("a zlib stream has a bad header");
            if ((flg & 0x20) != 0) throw new WireException("a zlib stream asks for a preset dictionary");
            var output = new MemoryStream();
            try
            {
                using (var input = new MemoryStream(data, offset + 2, count - 6, false))
                using (var inflater = new DeflateStream(input, CompressionMode.Decompress))
                {
                    var piece = new byte[65536];
                    int got;
                    while ((got = inflater.Read(piece, 0, piece.Length)) > 0)
                    {
                        if (output.Length + got > limit)
                            throw new WireException("a zlib stream inflates to more than " + limit + " bytes");
                        output.Write(piece, 0, got);
                    }
                }
            }
            catch (WireException)
            {
                throw;
            }
            catch (Exception e)
            {
                // InvalidDataException on .NET, IOException on Mono.
                throw new WireException("a zlib stream's deflate data is broken (" + e.GetBaseException().Message + ")");
            }
            byte[] inflated = output.ToArray();
            int end = offset + count;
            uint expected = (uint)(data[end - 4] << 24 | data[end - 3] << 16 | data[end - 2] << 8 | data[end - 1]);
            if (Adler32(inflated) != expected) throw new WireException("a zlib stream's checksum does not match");
            return inflated;
        }

        public static uint Adler32(byte[] data)
        {
            const uint Mod = 65521;
            uint a = 1, b = 0;
            int i = 0;
            while (i < data.Length)
            {
                // 5552 bytes keep the sums within 32 bits before the modulo.
                int block = Math.Min(5552, data.Length - i);
                for (int end = i + block; i < end; ++i)
                {
                    a += data[i];
                    b += a;
                }
                a %= Mod;
                b %= Mod;
            }
            return (b << 16) | a;
        }
    }
}

// The engine's WebSocket client against a server of the test's own made
// of the same frame code in the server's role: the handshake's checks, the
// frames a server may and may not send, and what the client sends back.
using System;
using System.Collections.Generic;
using System.IO;
using System.Net.Sockets;
using System.Text;
using NUnit.Framework;

namespace Quendo.Tests
{
    [TestFixture]
    public class WebSocketClientTests
    {
        const int MiB = 1 << 20;

        static string KeyOf(string request)
        {
            foreach (string line in request.Split('\n'))
                if (line.StartsWith("Sec-WebSocket-Key:", StringComparison.OrdinalIgnoreCase))
                    return line.Substring(18).Trim();
            return null;
        }

        static string Accepting(string key)
        {
            return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
                   "Sec-WebSocket-Accept: " + WebSocketFrames.AcceptOf(key) + "\r\n\r\n";
        }

        static byte[] Frame(WebSocketOpcode opcode, bool fin, byte[] payload)
        {
            return WebSocketFrames.Encode(opcode, fin, payload, 0, payload.Length, null);
        }

        static byte[] Frame(WebSocketOpcode opcode, bool fin, string payload)
        {
            return Frame(opcode, fin, Encoding.UTF8.GetBytes(payload));
        }

        static byte[] Join(params byte[][] parts)
        {
            var all = new MemoryStream();
            foreach (byte[] part in parts) all.Write(part, 0, part.Length);
            return all.ToArray();
        }

        // What the client sent after the handshake, unmasked.
        sealed class Sent
        {
            public readonly List<WebSocketOpcode> Opcodes = new List<WebSocketOpcode>();
            public readonly List<byte[]> Payloads = new List<byte[]>();
            public readonly List<byte[]> Masks = new List<byte[]>();
        }

        // Serves the handshake (the answer made from the client's key),
        // then `afterwards`, then reads the client's frames until it closes.
        static LoopbackServer Server(Func<string, string> answer, byte[] afterwards, Sent sent)
        {
            return new LoopbackServer(stream =>
            {
                var reader = new ByteReader(stream);
                string request = reader.ReadHeaderBlock(16384, "the request");
                LoopbackServer.Write(stream, answer(KeyOf(request)));
                if (afterwards != null) LoopbackServer.Write(stream, afterwards);
                if (sent == null) return;
                while (true)
                {
                    // The raw bytes first, for the mask, then the frame.
                    int b0 = reader.ReadByte();
                    if (b0 < 0) return;
                    int b1 = reader.ReadByte();
                    Assert.AreEqual(0x80, b1 & 0x80, "a client's frame is masked");
                    int length = b1 & 0x7F;
                    var extended = new byte[8];
                    if (length == 126)
                    {
                        reader.ReadExactly(extended, 0, 2);
                        length = extended[0] << 8 | extended[1];
                    }
                    else if (length == 127)
                    {
                        reader.ReadExactly(extended, 0, 8);
                        length = extended[5] << 16 | extended[6] << 8 | extended[7];
                    }
                    var mask = new byte[4];
                    reader.ReadExactly(mask, 0, 4);
                    var payload = new byte[length];
                    reader.ReadExactly(payload, 0, length);
                    for (int i = 0; i < length; ++i) payload[i] ^= mask[i & 3];
                    sent.Opcodes.Add((WebSocketOpcode)(b0 & 0x0F));
                    sent.Payloads.Add(payload);
                    sent.Masks.Add(mask);
                    if ((b0 & 0x0F) == (int)WebSocketOpcode.Close) return;
                }
            });
        }

        static WebSocketClient Open(TcpClient client)
        {
            NetworkStream stream = client.GetStream();
            var socket = new WebSocketClient(stream, new ByteReader(stream));
            socket.Open("127.0.0.1", "/sub", new[] { "Origin: https://example.test" });
            return socket;
        }

        [Test]
        public void TheHandshakeTakesOnlyAnAnswerThatUpgradesWithTheKeysAccept()
        {
            var cases = new[] {
                new { Answer = (Func<string, string>)Accepting, Fails = (string)null },
                new { Answer = (Func<string, string>)(key => Accepting(key).Replace("Upgrade: websocket", "upgrade:   WebSocket")
                                                                      .Replace("Connection: Upgrade", "Connection: keep-alive, Upgrade")), Fails = (string)null },
                new { Answer = (Func<string, string>)(key => Accepting(key + "x")), Fails = "does not match" },
                new { Answer = (Func<string, string>)(key => "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"), Fails = "HTTP 403" },
                new { Answer = (Func<string, string>)(key => Accepting(key).Replace("Upgrade: websocket\r\n", "")), Fails = "does not upgrade" },
                new { Answer = (Func<string, string>)(key => Accepting(key).Replace("Connection: Upgrade\r\n", "")), Fails = "Connection: Upgrade" },
                new { Answer = (Func<string, string>)(key => Accepting(key).Replace("\r\n\r\n", "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n")), Fails = "extension" },
                new { Answer = (Func<string, string>)(key => Accepting(key).Replace("\r\n\r\n", "\r\nSec-WebSocket-Protocol: chat\r\n\r\n")), Fails = "subprotocol" },
                new { Answer = (Func<string, string>)(key => "SSH-2.0-OpenSSH\r\n\r\n"), Fails = "not HTTP" },
                new { Answer = (Func<string, string>)(key => "HTTP/1.1 101 OK\r\nX: " + new string('a', 20000) + "\r\n\r\n"), Fails = "longer than" },
                new { Answer = (Func<string, string>)(key => ""), Fails = "closed the connection" },
                new { Answer = (Func<string, string>)(key => "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\n"), Fails = "ended inside" },
            };
            foreach (var c in cases)
            {
                using (LoopbackServer server = Server(c.Answer, null, null))
                using (TcpClient client = server.Connect())
                {
                    string failure = null;
                    try
                    {
                        Open(client);
                    }
                    catch (WireException e)
                    {
                        failure = e.Message;
                    }
                    if (c.Fails == null) Assert.IsNull(failure, "an answer that upgrades");
                    else StringAssert.Contains(c.Fails, failure ?? "(no failure)");
                    server.Finish();
                }
            }
        }

        [Test]
        public void TheRequestAsksForVersion13WithAFreshKeyAndTheExtraHeaders()
        {
            string request = null;
            using (var server = new LoopbackServer(stream =>
            {
                request = new ByteReader(stream).ReadHeaderBlock(16384, "the request");
                LoopbackServer.Write(stream, Accepting(KeyOf(request)));
            }))
            using (TcpClient client = server.Connect())
            {
                Open(client);
                server.Finish();
            }
            StringAssert.StartsWith("GET /sub HTTP/1.1\r\nHost: 127.0.0.1\r\n", request);
            StringAssert.Contains("Sec-WebSocket-Version: 13\r\n", request);
            StringAssert.Contains("Origin: https://example.test\r\n", request);
            Assert.AreEqual(16, Convert.FromBase64String(KeyOf(request)).Length, "a 16-byte nonce");
        }

        // What the server sends after the handshake; the messages the
        // client takes from it, how it ends, and the close code the client
        // sends last (its own 1000 after the messages, an echo, or the
        // fault's), unless the server ends the connection itself.
        sealed class FrameCase
        {
            public string What;
            public byte[] Bytes;
            public string[] Messages = new string[0];
            public string Fails;          // the exception's text, or null
            public int ClosedWith = 1000;
            public bool ServerEnds;
        }

        [Test]
        public void FramesAreTakenAsTheProtocolSaysAndFaultsCloseWithTheirCode()
        {
            byte[] hello = Encoding.UTF8.GetBytes("你好 🎉");
            var masked = new byte[] { 1, 2, 3, 4 };
            var cases = new[] {
                new FrameCase { What = "a text frame", Bytes = Frame(WebSocketOpcode.Text, true, hello), Messages = new[] { "你好 🎉" } },
                new FrameCase { What = "fragments around a ping",
                                Bytes = Join(Frame(WebSocketOpcode.Binary, false, "frag"), Frame(WebSocketOpcode.Ping, true, "p?"),
                                             Frame(WebSocketOpcode.Continuation, false, "men"), Frame(WebSocketOpcode.Continuation, true, "ts")),
                                Messages = new[] { "fragments" } },
                new FrameCase { What = "exactly 1 MiB", Bytes = Frame(WebSocketOpcode.Binary, true, new byte[MiB]), Messages = new[] { new string('\0', MiB) } },
                new FrameCase { What = "an unsolicited pong", Bytes = Join(Frame(WebSocketOpcode.Pong, true, "x"), Frame(WebSocketOpcode.Text, true, "after")),
                                Messages = new[] { "after" } },
                new FrameCase { What = "the server's close", Bytes = Frame(WebSocketOpcode.Close, true, new byte[] { 0x0F, 0xA0, (byte)'b', (byte)'y' }),
                                ClosedWith = 4000 },
                new FrameCase { What = "a masked frame", Bytes = WebSocketFrames.Encode(WebSocketOpcode.Text, true, hello, 0, hello.Length, masked),
                                Fails = "is masked", ClosedWith = 1002 },
                new FrameCase { What = "a reserved bit", Bytes = new byte[] { 0xC1, 0x01, 0x41 }, Fails = "reserved bits", ClosedWith = 1002 },
                new FrameCase { What = "an unknown opcode", Bytes = new byte[] { 0x83, 0x00 }, Fails = "unknown opcode 3", ClosedWith = 1002 },
                new FrameCase { What = "a fragmented ping", Bytes = Frame(WebSocketOpcode.Ping, false, "p"), Fails = "control frame", ClosedWith = 1002 },
                new FrameCase { What = "a long ping", Bytes = Frame(WebSocketOpcode.Ping, true, new byte[126]), Fails = "control frame", ClosedWith = 1002 },
                new FrameCase { What = "a lone continuation", Bytes = Frame(WebSocketOpcode.Continuation, true, "x"), Fails = "no message begun", ClosedWith = 1002 },
                new FrameCase { What = "a message inside a message",
                                Bytes = Join(Frame(WebSocketOpcode.Text, false, "a"), Frame(WebSocketOpcode.Text, true, "b")),
                                Fails = "inside a fragmented", ClosedWith = 1002 },
                new FrameCase { What = "a frame over 1 MiB (its header alone)", Bytes = new byte[] { 0x82, 0x7F, 0, 0, 0, 0, 0, 0x10, 0, 1 },
                                Fails = "larger than", ClosedWith = 1009 },
                new FrameCase { What = "a 64-bit length's top bit", Bytes = new byte[] { 0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 1 },
                                Fails = "top bit", ClosedWith = 1002 },
                new FrameCase { What = "fragments over 1 MiB",
                                Bytes = Join(Frame(WebSocketOpcode.Binary, false, new byte[MiB / 2 + 1]), Frame(WebSocketOpcode.Continuation, true, new byte[MiB / 2])),
                                Fails = "message is larger", ClosedWith = 1009 },
                new FrameCase { What = "text that is not UTF-8", Bytes = Frame(WebSocketOpcode.Text, true, new byte[] { 0xE4, 0xBD }),
                                Fails = "not valid UTF-8", ClosedWith = 1007 },
                new FrameCase { What = "a close of one byte", Bytes = Frame(WebSocketOpcode.Close, true, new byte[] { 3 }), Fails = "one byte", ClosedWith = 1002 },
                new FrameCase { What = "a close code that may not be sent", Bytes = Frame(WebSocketOpcode.Close, true, new byte[] { 0x03, 0xED }),
                                Fails = "may not be sent", ClosedWith = 1002 },
                new FrameCase { What = "the end inside a header", Bytes = new byte[] { 0x81 }, Fails = "inside a frame", ServerEnds = true },
                new FrameCase { What = "the end without a close", Bytes = new byte[0], Fails = "without a closing handshake", ServerEnds = true },
            };
            foreach (FrameCase c in cases)
            {
                var sent = new Sent();
                using (LoopbackServer server = Server(Accepting, c.Bytes, c.ServerEnds ? null : sent))
                using (TcpClient client = server.Connect())
                {
                    WebSocketClient socket = Open(client);
                    var messages = new List<string>();
                    string failure = null;
                    try
                    {
                        for (int i = 0; i < c.Messages.Length; ++i)
                            messages.Add(Encoding.UTF8.GetString(socket.Receive().Data));
                        if (c.Fails == null && c.ClosedWith == 1000)
                        {
                            socket.Close(1000);
                        }
                        else if (c.Fails == null)
                        {
                            Assert.IsNull(socket.Receive(), c.What + ": the close ends the messages");
                            Assert.AreEqual(c.ClosedWith, socket.CloseCode, c.What);
                            Assert.AreEqual("by", socket.CloseReason, c.What);
                        }
                        else
                        {
                            socket.Receive();
                        }
                    }
                    catch (WireException e)
                    {
                        failure = e.Message;
                    }
                    catch (IOException e)
                    {
                        failure = e.Message;
                    }
                    if (c.Fails == null) Assert.IsNull(failure, c.What);
                    else StringAssert.Contains(c.Fails, failure ?? "(no failure)", c.What);
                    CollectionAssert.AreEqual(c.Messages, messages, c.What);
                    server.Finish();
                    if (c.ServerEnds) continue;
                    Assert.AreEqual(WebSocketOpcode.Close, sent.Opcodes[sent.Opcodes.Count - 1], c.What);
                    byte[] code = sent.Payloads[sent.Payloads.Count - 1];
                    Assert.AreEqual(c.ClosedWith, code[0] << 8 | code[1], c.What + ": the close code sent last");
                    if (c.What == "fragments around a ping")
                    {
                        Assert.AreEqual(WebSocketOpcode.Pong, sent.Opcodes[0], "a ping is answered at once");
                        Assert.AreEqual("p?", Encoding.UTF8.GetString(sent.Payloads[0]), "with its payload");
                    }
                }
            }
        }

        [Test]
        public void ClientFramesAreMaskedWithAFreshKeyEachAndNothingFollowsTheClose()
        {
            var sent = new Sent();
            using (LoopbackServer server = Server(Accepting, null, sent))
            using (TcpClient client = server.Connect())
            {
                WebSocketClient socket = Open(client);
                var large = new byte[70000];
                new Random(5).NextBytes(large);
                socket.SendBinary(large);
                socket.SendText("弹幕");
                socket.Close(1000);
                socket.SendText("after the close");
                socket.Close(1001);
                server.Finish();
            }
            CollectionAssert.AreEqual(new[] { WebSocketOpcode.Binary, WebSocketOpcode.Text, WebSocketOpcode.Close }, sent.Opcodes);
            Assert.AreEqual(70000, sent.Payloads[0].Length);
            var expected = new byte[70000];
            new Random(5).NextBytes(expected);
            Assert.AreEqual(expected, sent.Payloads[0], "a 64-bit length and the payload unmasked again");
            Assert.AreEqual("弹幕", Encoding.UTF8.GetString(sent.Payloads[1]));
            Assert.AreNotEqual(sent.Masks[0], sent.Masks[1], "every frame has a key of its own");
        }
    }
}

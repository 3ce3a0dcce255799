// The engine's WebSocket client against another implementation: Debian's
// python3-websockets (websocket_echo_server.py), started for the fixture
// and ended by its id.
using System;
using System.Diagnostics;
using System.IO;
using System.Net.Sockets;
using System.Text;
using NUnit.Framework;

namespace Quendo.Tests
{
    [TestFixture]
    public class WebSocketInteropTests
    {
        Process server;
        int port;

        [TestFixtureSetUp]
        public void StartServer()
        {
            string folder = Environment.GetEnvironmentVariable("QUENDO_TEST_SOURCE_DIR");
            Assert.IsNotNull(folder, "QUENDO_TEST_SOURCE_DIR names the test's folder");
            var start = new ProcessStartInfo("/usr/bin/python3", "\"" + Path.Combine(folder, "websocket_echo_server.py") + "\"") {
                UseShellExecute = false,
                RedirectStandardInput = true,
                RedirectStandardOutput = true,
            };
            server = Process.Start(start);
            string line = null;
            var reading = new System.Threading.Thread(() => line = server.StandardOutput.ReadLine());
            reading.IsBackground = true;
            reading.Start();
            Assert.IsTrue(reading.Join(10000), "the server says its port within 10 s");
            Assert.IsTrue(int.TryParse(line, out port), "a port: " + line);
        }

        [TestFixtureTearDown]
        public void StopServer()
        {
            if (server == null) return;
            server.StandardInput.Close();
            if (!server.WaitForExit(5000)) server.Kill();
            server.WaitForExit(5000);
        }

        WebSocketClient Connect(out TcpClient client)
        {
            client = new TcpClient();
            client.Connect("127.0.0.1", port);
            client.ReceiveTimeout = 10000;
            NetworkStream stream = client.GetStream();
            var socket = new WebSocketClient(stream, new ByteReader(stream));
            socket.Open("127.0.0.1:" + port, "/", null);
            return socket;
        }

        static string Text(WebSocketMessage message)
        {
            Assert.IsNotNull(message, "a message, not a close");
            return Encoding.UTF8.GetString(message.Data);
        }

        [Test]
        public void EchoesFragmentsPingsAndLargeMessagesBothWays()
        {
            TcpClient client;
            WebSocketClient socket = Connect(out client);
            using (client)
            {
                socket.SendText("你好，弹幕 🎉");
                Assert.AreEqual("你好，弹幕 🎉", Text(socket.Receive()));
                var large = new byte[300000];
                new Random(7).NextBytes(large);
                socket.SendBinary(large);
                WebSocketMessage echoed = socket.Receive();
                Assert.IsFalse(echoed.Text);
                Assert.AreEqual(large, echoed.Data, "300 KB each way, masked on the way out");
                socket.SendText("fragments");
                Assert.AreEqual("fragments joined", Text(socket.Receive()));
                socket.SendText("ping");
                Assert.AreEqual("the pong came", Text(socket.Receive()), "the ping was answered while reading");
                socket.SendText("1 MiB");
                Assert.AreEqual(1 << 20, socket.Receive().Data.Length, "a message at the bound");
                socket.SendText("close");
                Assert.IsNull(socket.Receive(), "the server's close");
                Assert.AreEqual(4000, socket.CloseCode);
                Assert.AreEqual("done", socket.CloseReason);
            }
        }

        [Test]
        public void AMessageOverTheBoundClosesTheConnectionWith1009()
        {
            TcpClient client;
            WebSocketClient socket = Connect(out client);
            using (client)
            {
                socket.SendText("too big");
                var failure = Assert.Throws<WebSocketException>(() => socket.Receive());
                Assert.AreEqual(1009, failure.CloseCode);
                StringAssert.Contains("larger than", failure.Message);
            }
        }
    }
}

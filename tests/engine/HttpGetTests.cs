// The engine's HTTP GET against a server of the test's own: what it sends,
// the three ways an answer's body may end, and the answers it refuses.
using System;
using System.Text;
using System.Threading;
using NUnit.Framework;

namespace Quendo.Tests
{
    [TestFixture]
    public class HttpGetTests
    {
        const int MiB = 1 << 20;

        // The request the server saw, and the answer or the fault.
        static string Get(string answer, out string request, out HttpAnswer result)
        {
            string seen = null;
            using (var server = new LoopbackServer(stream =>
            {
                seen = new ByteReader(stream).ReadHeaderBlock(16384, "the request");
                try
                {
                    LoopbackServer.Write(stream, answer);
                }
                catch (System.IO.IOException)
                {
                    // A client that refused the answer stopped reading it.
                }
            }))
            {
                var connection = new NetConnection("127.0.0.1", server.Port, false);
                Assert.IsNull(connection.Connect(5000, 5000, new ManualResetEvent(false)));
                string fault = null;
                result = null;
                try
                {
                    result = HttpGet.Send(connection, "/x/nav?a=1", new[] { "Cookie: buvid3=b" });
                }
                catch (WireException e)
                {
                    fault = e.Message;
                }
                catch (System.IO.EndOfStreamException e)
                {
                    fault = e.Message;
                }
                connection.Close();
                server.Finish();
                request = seen;
                return fault;
            }
        }

        [Test]
        public void BodiesEndByLengthByChunksOrByTheClose()
        {
            string big = new string('x', MiB - 20);
            var cases = new[] {
                new { Answer = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"code\":0}\nextra", Body = "{\"code\":0}\n" },
                new { Answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;ext=1\r\n{\"co\r\n6\r\nde\":0}\r\n0\r\nX-Trailer: 1\r\n\r\n", Body = "{\"code\":0}" },
                new { Answer = "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", Body = "{}" },
                new { Answer = "HTTP/1.0 412 Precondition Failed\r\n\r\n弹幕", Body = "弹幕" },
                new { Answer = "HTTP/1.1 200 OK\r\nContent-Length: " + (big.Length + 14) + "\r\n\r\n{\"code\":0,\"x\":\"" + big + "\"}", Body = (string)null },
            };
            foreach (var c in cases)
            {
                string request;
                HttpAnswer answer;
                string fault = Get(c.Answer, out request, out answer);
                Assert.IsNull(fault, TextRules.Clip(c.Answer, 40));
                if (c.Body != null) Assert.AreEqual(c.Body, answer.Body);
                else Assert.AreEqual(big.Length + 14, answer.Body.Length, "an answer just under 1 MiB");
                Assert.AreEqual(c.Answer.StartsWith("HTTP/1.0 412") ? 412 : 200, answer.Status);
                Assert.AreEqual("GET /x/nav?a=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: buvid3=b\r\n" +
                                "Accept-Encoding: identity\r\nConnection: close\r\n\r\n", request);
            }
        }

        [Test]
        public void OversizeCompressedAndBrokenAnswersAreRefused()
        {
            var cases = new[] {
                new { Answer = "HTTP/1.1 200 OK\r\nContent-Length: " + (MiB + 1) + "\r\n\r\n", Fault = "larger than 1048576" },
                new { Answer = "HTTP/1.1 200 OK\r\n\r\n" + new string('x', MiB + 1), Fault = "larger than 1048576" },
                new { Answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000\r\n" + new string('x', 0x80000) + "\r\n80001\r\n",
                      Fault = "larger than 1048576" },
                new { Answer = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}", Fault = "compressed (gzip)" },
                new { Answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", Fault = "transfer coding" },
                new { Answer = "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", Fault = "not a number" },
                new { Answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", Fault = "not a hex number" },
                new { Answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}x\r\n0\r\n\r\n", Fault = "longer than its size" },
                new { Answer = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}", Fault = "in the middle" },
                new { Answer = "HTTP/1.1 200 OK\r\nX: " + new string('h', 17000) + "\r\n\r\n", Fault = "longer than 16384" },
                new { Answer = "ICY 200 OK\r\n\r\n", Fault = "not HTTP" },
                new { Answer = "HTTP/1.1 2000 OK\r\n\r\n", Fault = "not HTTP" },
                new { Answer = "", Fault = "without an answer" },
            };
            foreach (var c in cases)
            {
                string request;
                HttpAnswer answer;
                StringAssert.Contains(c.Fault, Get(c.Answer, out request, out answer) ?? "(no fault)", c.Fault);
            }
        }
    }
}

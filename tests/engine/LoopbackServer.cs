// A server of a test's own on 127.0.0.1 for one connection: `serve` runs
// on its thread with the accepted stream. Every wait is bounded (10 s);
// Finish joins the thread and rethrows what the server's side failed on.
using System;
using System.IO;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Threading;

namespace Quendo.Tests
{
    sealed class LoopbackServer : IDisposable
    {
        const int LimitMs = 10000;
        readonly TcpListener listener = new TcpListener(IPAddress.Loopback, 0);
        readonly Thread thread;
        Exception failure;

        public LoopbackServer(Action<NetworkStream> serve)
        {
            listener.Start();
            Port = ((IPEndPoint)listener.LocalEndpoint).Port;
            thread = new Thread(() =>
            {
                try
                {
                    IAsyncResult accepting = listener.BeginAcceptTcpClient(null, null);
                    if (!accepting.AsyncWaitHandle.WaitOne(LimitMs)) throw new TimeoutException("no client came");
                    using (TcpClient client = listener.EndAcceptTcpClient(accepting))
                    {
                        NetworkStream stream = client.GetStream();
                        stream.ReadTimeout = LimitMs;
                        stream.WriteTimeout = LimitMs;
                        serve(stream);
                    }
                }
                catch (Exception e)
                {
                    failure = e;
                }
            });
            thread.IsBackground = true;
            thread.Start();
        }

        public readonly int Port;

        // A client connection to the server, read with a time limit.
        public TcpClient Connect()
        {
            var client = new TcpClient();
            client.Connect(IPAddress.Loopback, Port);
            client.ReceiveTimeout = LimitMs;
            return client;
        }

        public void Finish()
        {
            if (!thread.Join(LimitMs)) throw new TimeoutException("the server's side did not end");
            if (failure != null) throw new Exception("the server's side failed", failure);
        }

        public void Dispose()
        {
            listener.Stop();
            thread.Join(LimitMs);
        }

        public static void Write(Stream stream, string text)
        {
            byte[] bytes = Encoding.UTF8.GetBytes(text);
            stream.Write(bytes, 0, bytes.Length);
        }

        public static void Write(Stream stream, byte[] bytes)
        {
            stream.Write(bytes, 0, bytes.Length);
        }
    }
}

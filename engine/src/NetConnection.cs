// One TCP connection of a network room's feed, over TLS when asked, made
// within a connect and a handshake time limit that a stop cuts short.
//
// TLS is TLS 1.2, asked for by value (the 4.0 API has no name for it and
// Mono's default would be TLS 1.0), checked by the runtime against the
// system's certificate store and the host name; validation is never turned
// off; a refused certificate is logged as expired, not valid yet,
// untrusted or for another name (CertificateDates). Only the connection's
// own thread closes it; other threads shut it down (ShutDown), which ends
// a blocked read at once.
using System;
using System.Globalization;
using System.IO;
using System.Net.Security;
using System.Net.Sockets;
using System.Security.Authentication;
using System.Security.Cryptography.X509Certificates;
using System.Threading;

namespace Quendo
{
    sealed class NetConnection
    {
        const SslProtocols Tls12 = (SslProtocols)3072;

        public readonly string Host;
        public readonly int Port;
        public readonly bool Tls;
        readonly TcpClient client = new TcpClient();
        SslPolicyErrors certificateErrors;
        CertificateDates certificateChain;
        int shut;

        public NetConnection(string host, int port, bool tls)
        {
            Host = host;
            Port = port;
            Tls = tls;
        }

        public Stream Stream { get; private set; }
        public ByteReader Reader { get; private set; }

        // "host:port" as a log line names it.
        public string Describe()
        {
            return Host + ":" + Port.ToString(CultureInfo.InvariantCulture);
        }

        // Connects, then shakes hands; null when done, else why not
        // ("stopped" when `stopped` was set meanwhile).
        public string Connect(int connectMs, int handshakeMs, WaitHandle stopped)
        {
            IAsyncResult connecting;
            try
            {
                connecting = client.BeginConnect(Host, Port, null, null);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
            int waited = WaitHandle.WaitAny(new[] { connecting.AsyncWaitHandle, stopped }, connectMs);
            if (waited == 1) return "stopped";
            if (waited != 0) return "no connection within " + Seconds(connectMs);
            try
            {
                client.EndConnect(connecting);
            }
            catch (Exception e)
            {
                return Describe(e);
            }
            // A stop while connecting found no connected socket to shut down.
            if (stopped.WaitOne(0) || Interlocked.CompareExchange(ref shut, 0, 0) == 1) return "stopped";
            client.NoDelay = true;
            Stream stream = client.GetStream();
            if (Tls)
            {
                var tls = new SslStream(stream, false, CheckCertificate);
                IAsyncResult shaking;
                try
                {
                    shaking = tls.BeginAuthenticateAsClient(Host, null, Tls12, false, null, null);
                }
                catch (Exception e)
                {
                    return Describe(e);
                }
                waited = WaitHandle.WaitAny(new[] { shaking.AsyncWaitHandle, stopped }, handshakeMs);
                if (waited == 1) return "stopped";
                if (waited != 0) return "no TLS handshake within " + Seconds(handshakeMs);
                try
                {
                    tls.EndAuthenticateAsClient(shaking);
                }
                catch (AuthenticationException e)
                {
                    return CertificateProblem() ?? "the TLS handshake failed: " + e.GetBaseException().Message;
                }
                catch (Exception e)
                {
                    return CertificateProblem() ?? Describe(e);
                }
                stream = tls;
            }
            Stream = stream;
            Reader = new ByteReader(stream);
            return null;
        }

        bool CheckCertificate(object sender, X509Certificate certificate, X509Chain chain, SslPolicyErrors errors)
        {
            // The runtime's own checks against the system store and the
            // host name decide; this keeps their verdict, and the chain's
            // dates, for the log.
            certificateErrors = errors;
            if ((errors & SslPolicyErrors.RemoteCertificateChainErrors) != 0)
                certificateChain = CertificateDates.Describe(certificate, chain, DateTime.Now);
            return errors == SslPolicyErrors.None;
        }

        string CertificateProblem()
        {
            if ((certificateErrors & SslPolicyErrors.RemoteCertificateNotAvailable) != 0)
                return "the server sent no certificate";
            if ((certificateErrors & SslPolicyErrors.RemoteCertificateChainErrors) != 0)
            {
                const string untrusted = "the server's certificate is not trusted (no trusted authority signed it)";
                CertificateDates dates = certificateChain;
                if (dates == null || dates.Problem == null) return untrusted + "; nothing is read from it";
                return (dates.OtherFaults ? untrusted + "; " : "") + dates.Problem + "; nothing is read from it";
            }
            if ((certificateErrors & SslPolicyErrors.RemoteCertificateNameMismatch) != 0)
                return "the server's certificate is not for \"" + Host + "\"; nothing is read from it";
            return null;
        }

        // Ends reads and writes at once, from any thread.
        public void ShutDown()
        {
            Interlocked.Exchange(ref shut, 1);
            try
            {
                Socket s = client.Client;
                if (s != null && s.Connected) s.Shutdown(SocketShutdown.Both);
            }
            catch (Exception)
            {
            }
        }

        // On the connection's own thread, once its calls on it have ended.
        public void Close()
        {
            try
            {
                client.Close();
            }
            catch (Exception)
            {
            }
        }

        public static string Seconds(int ms)
        {
            return (ms / 1000.0).ToString("0.#", CultureInfo.InvariantCulture) + " s";
        }

        // A network fault as a log line says it.
        public static string Describe(Exception e)
        {
            Exception inner = e;
            while (inner is AggregateException && inner.InnerException != null) inner = inner.InnerException;
            if (inner is WireException) return inner.Message;
            var socketError = inner as SocketException ?? inner.InnerException as SocketException;
            if (socketError != null)
            {
                switch (socketError.SocketErrorCode)
                {
                    case SocketError.ConnectionRefused: return "the connection was refused";
                    case SocketError.ConnectionReset: return "the connection was reset";
                    case SocketError.HostNotFound: case SocketError.NoData: return "the host name was not found";
                    case SocketError.TimedOut: return "the connection timed out";
                    case SocketError.HostUnreachable: case SocketError.NetworkUnreachable: return "the host cannot be reached";
                }
                return "network error: " + socketError.SocketErrorCode;
            }
            if (inner is EndOfStreamException) return inner.Message;
            if (inner is IOException) return "the connection failed: " + inner.Message;
            return "the connection failed: " + inner.GetBaseException().Message;
        }
    }
}

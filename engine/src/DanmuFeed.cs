// What the danmu feeds (Bilibili live, Douyu) share beside the IRC feed's
// rules (ReconnectingFeed): their time limits, and a watchdog for each
// connection, which closes it when the login takes longer than its limit
// or, once in, when the server sends nothing for the idle limit (a frozen
// server), and sends the heartbeats. QUENDO_DANMU_TIMEOUT_MS (100 to 600000) sets every time limit
// at once and the heartbeats to half of it, for tests.
using System;
using System.Collections.Generic;
using System.Threading;

namespace Quendo
{
    abstract class DanmuFeed : ReconnectingFeed
    {
        const string TimeLimitVariable = "QUENDO_DANMU_TIMEOUT_MS";
        const int MaxDropReasons = 32;

        // How often each reason dropped an item; a few reasons are told apart.
        readonly Dictionary<string, long> dropped = new Dictionary<string, long>(StringComparer.Ordinal);

        protected readonly int ConnectMs = 10000, HandshakeMs = 10000, HttpMs = 10000, LoginMs = 10000;
        protected readonly int IdleMs, HeartbeatMs;

        protected DanmuFeed(NetworkRoom room, CommentStore store, Action<string> log, int heartbeatMs, int idleMs)
            : base(room, store, log)
        {
            HeartbeatMs = heartbeatMs;
            IdleMs = idleMs;
            int limit = TestTimeLimit(TimeLimitVariable);
            if (limit > 0)
            {
                ConnectMs = HandshakeMs = HttpMs = LoginMs = IdleMs = limit;
                HeartbeatMs = Math.Min(heartbeatMs, limit / 2);
            }
        }

        // An item the feed could not take: logged the first time for its
        // reason, then every thousandth time (past 32 reasons, they count
        // as one, so a server cannot flood the log by varying them).
        protected void Dropped(string why)
        {
            string key = dropped.ContainsKey(why) || dropped.Count < MaxDropReasons ? why : "";
            long count;
            dropped.TryGetValue(key, out count);
            dropped[key] = ++count;
            if (count % 1000 == 1)
                Log("dropped " + why + (count > 1 ? " (" + count + " so far)" : ""));
        }

        // A connection within the feeds' connect and handshake limits.
        protected NetConnection Open(string host, int port, bool tls, out string problem)
        {
            return Open(host, port, tls, ConnectMs, HandshakeMs, out problem);
        }

        // Cuts a request short after `ms`: the connection is shut down, and
        // Passed tells the caller why its read ended.
        protected sealed class Deadline : IDisposable
        {
            readonly Timer timer;
            volatile bool passed;

            public Deadline(NetConnection connection, int ms)
            {
                timer = new Timer(unused => { passed = true; connection.ShutDown(); }, null, ms, Timeout.Infinite);
            }

            public bool Passed { get { return passed; } }

            public void Dispose() { timer.Dispose(); }
        }

        // A live connection's watchdog and heartbeat: the login limit until
        // LoggedIn, then the idle limit since the last Heard, and `beat`
        // every HeartbeatMs from LoggedIn on (the first at once).
        protected sealed class Watchdog : IDisposable
        {
            readonly DanmuFeed feed;
            readonly NetConnection connection;
            readonly Action beat;
            readonly Timer timer;
            readonly long startedMs;
            long heardMs, nextBeatMs = long.MaxValue;
            volatile bool loggedIn;
            volatile string reason;
            int ticking;  // 1 while a tick runs: ticks never overlap
            int closing;  // 1 once Dispose began: no tick starts after it

            public Watchdog(DanmuFeed feed, NetConnection connection, Action beat)
            {
                this.feed = feed;
                this.connection = connection;
                this.beat = beat;
                startedMs = heardMs = Clock.ElapsedMilliseconds;
                int period = Math.Max(50, Math.Min(1000, Math.Min(Math.Min(feed.IdleMs, feed.LoginMs), feed.HeartbeatMs) / 4));
                timer = new Timer(Tick, null, period, period);
            }

            // Why the watchdog ended the connection; null when it did not.
            public string Reason { get { return reason; } }

            public void Heard() { Interlocked.Exchange(ref heardMs, Clock.ElapsedMilliseconds); }

            public void LoggedIn()
            {
                Heard();
                Interlocked.Exchange(ref nextBeatMs, Clock.ElapsedMilliseconds);
                loggedIn = true;
                Tick(null);
            }

            // Ends the connection from any thread, keeping the first reason.
            public void End(string why)
            {
                if (reason == null) reason = why;
                connection.ShutDown();
            }

            void Tick(object unused)
            {
                if (Interlocked.Exchange(ref ticking, 1) == 1) return;
                try
                {
                    if (Interlocked.CompareExchange(ref closing, 0, 0) == 1) return;
                    long now = Clock.ElapsedMilliseconds;
                    if (!loggedIn)
                    {
                        if (now - startedMs > feed.LoginMs) End("no login within " + NetConnection.Seconds(feed.LoginMs));
                        return;
                    }
                    if (now - Interlocked.Read(ref heardMs) > feed.IdleMs)
                    {
                        End("the server sent nothing for " + NetConnection.Seconds(feed.IdleMs));
                        return;
                    }
                    if (beat != null && now >= Interlocked.Read(ref nextBeatMs))
                    {
                        Interlocked.Exchange(ref nextBeatMs, now + feed.HeartbeatMs);
                        beat();
                    }
                }
                catch (Exception e)
                {
                    End(NetConnection.Describe(e));
                }
                finally
                {
                    Interlocked.Exchange(ref ticking, 0);
                }
            }

            // On the connection's thread, before it closes the connection.
            public void Dispose()
            {
                Interlocked.Exchange(ref closing, 1);
                timer.Dispose();
                // A tick already running may be sending; the connection is
                // shut down by then, so it ends at once.
                long until = Clock.ElapsedMilliseconds + 2000;
                while (Interlocked.CompareExchange(ref ticking, 0, 0) == 1 && Clock.ElapsedMilliseconds < until)
                    Thread.Sleep(1);
            }
        }
    }
}

// A network room's feed: one IRC connection on a thread of its own that
// logs in without a password, joins the room's channel and puts its chat
// messages into the room's comment store, and takes moderators' deletions
// (CLEARMSG, CLEARCHAT) out of it again.
//
// Faults end the connection and a new one follows after a pause that
// doubles from 0.5 s to 8 s, back to 0.5 s once a JOIN succeeded; at most
// 20 logins in any 10 s (Twitch's limit). Connecting, the TLS handshake and
// the login each have a time limit; a connection quiet for the idle time
// gets a PING and is closed when nothing answers. Dispose shuts the socket
// down, which ends a blocked read at once.
//
// Only the connection's own thread closes its socket, once no other thread
// is inside a call on it; the others (the watchdog, Dispose) shut it down.
// Closing a socket another thread is blocked in has Mono interrupt that
// thread with a signal and wait, holding the socket's lock, until the
// thread has taken it; a thread that reaches that lock first waits for ever.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;
using System.Threading;

namespace Quendo
{
    sealed class IrcFeed : ReconnectingFeed
    {
        const int LoginsPerWindow = 20;
        const int LoginWindowMs = 10000;
        const int MaxNickTries = 10;
        const int ReadBufferBytes = 16384;
        // A test hook: every time limit below, in milliseconds, at once.
        const string TimeLimitVariable = "QUENDO_IRC_TIMEOUT_MS";

        static readonly Encoding utf8 = new UTF8Encoding(false, false);
        static int seeds = Environment.TickCount;

        readonly Random random;
        readonly Queue<long> logins = new Queue<long>();
        readonly int connectMs = 10000, handshakeMs = 10000, loginMs = 30000, idleMs = 120000, answerMs = 30000;

        public IrcFeed(NetworkRoom room, CommentStore store, Action<string> log) : base(room, store, log)
        {
            random = new Random(Interlocked.Increment(ref seeds) * 7919 ^ Guid.NewGuid().GetHashCode());
            int limit = TestTimeLimit(TimeLimitVariable);
            if (limit > 0) connectMs = handshakeMs = loginMs = idleMs = answerMs = limit;
            Start();
        }

        protected override string RunSession()
        {
            var session = new Session(this);
            try
            {
                return session.Run();
            }
            catch (Exception e)
            {
                return session.CloseReason ?? NetConnection.Describe(e);
            }
            finally
            {
                session.Close();
                ReconnectAtOnce = session.ReconnectAsked;
            }
        }

        // At most 20 logins in any 10 s (Twitch's limit).
        protected override bool BeforeSession()
        {
            return WaitForLoginSlot();
        }

        bool WaitForLoginSlot()
        {
            long now = Clock.ElapsedMilliseconds;
            while (logins.Count > 0 && now - logins.Peek() >= LoginWindowMs) logins.Dequeue();
            if (logins.Count >= LoginsPerWindow)
            {
                if (!Pause((int)(logins.Peek() + LoginWindowMs - now))) return false;
                logins.Dequeue();
            }
            logins.Enqueue(Clock.ElapsedMilliseconds);
            return !Stopping;
        }

        // One connection from connect to close.
        sealed class Session
        {
            readonly IrcFeed feed;
            readonly NetworkRoom room;
            readonly object sendGate = new object();
            NetConnection client;
            Stream stream;
            Timer watchdog;
            long startedMs, lastHeardMs, pingSentMs = -1;
            string nick;
            int nickTries;
            volatile bool welcomed;
            bool capEnded;
            int watching;  // 1 while a watchdog tick runs: ticks never overlap
            int closing;   // 1 once Close began: no tick starts after it
            readonly HashSet<string> foreignChannels = new HashSet<string>(StringComparer.OrdinalIgnoreCase);
            volatile string closeReason;
            long droppedLines;

            public bool Joined;
            public bool ReconnectAsked;
            public string CloseReason { get { return closeReason; } }

            public Session(IrcFeed feed)
            {
                this.feed = feed;
                room = feed.Room;
            }

            // On the connection's thread, once its calls on the socket ended.
            public void Close()
            {
                Interlocked.Exchange(ref closing, 1);
                if (watchdog != null)
                {
                    watchdog.Dispose();
                    // A tick already running may be sending; the socket is
                    // shut down, so it ends at once.
                    long until = Clock.ElapsedMilliseconds + 2000;
                    while (Interlocked.CompareExchange(ref watching, 0, 0) == 1 && Clock.ElapsedMilliseconds < until)
                        Thread.Sleep(1);
                }
                feed.Close(client);
            }

            // Ends the connection from any thread, keeping the first reason.
            void End(string reason)
            {
                if (closeReason == null) closeReason = reason;
                if (client != null) client.ShutDown();
            }

            // Gives why the connection ended.
            public string Run()
            {
                string problem;
                client = feed.Open(room.Host, room.Port, room.Tls, feed.connectMs, feed.handshakeMs, out problem);
                if (client == null) return problem;
                stream = client.Stream;
                startedMs = lastHeardMs = Clock.ElapsedMilliseconds;
                int period = Math.Max(50, Math.Min(1000, Math.Min(feed.idleMs, feed.loginMs) / 4));
                watchdog = new Timer(Watch, null, period, period);
                Register();
                return ReadLines();
            }

            void Watch(object unused)
            {
                if (Interlocked.Exchange(ref watching, 1) == 1) return;
                try
                {
                    if (Interlocked.CompareExchange(ref closing, 0, 0) == 1) return;
                    long now = Clock.ElapsedMilliseconds;
                    if (!welcomed)
                    {
                        if (now - startedMs > feed.loginMs) End("no login within " + NetConnection.Seconds(feed.loginMs));
                        return;
                    }
                    long heard = Interlocked.Read(ref lastHeardMs);
                    if (pingSentMs < 0)
                    {
                        if (now - heard > feed.idleMs)
                        {
                            pingSentMs = now;
                            Send("PING :quendo");
                        }
                    }
                    else if (heard >= pingSentMs)
                    {
                        pingSentMs = -1;
                    }
                    else if (now - pingSentMs > feed.answerMs)
                    {
                        End("the server stopped answering (no answer to a PING within " + NetConnection.Seconds(feed.answerMs) + ")");
                    }
                }
                catch (Exception e)
                {
                    End(NetConnection.Describe(e));
                }
                finally
                {
                    Interlocked.Exchange(ref watching, 0);
                }
            }

            void Send(string line)
            {
                byte[] bytes = utf8.GetBytes(line + "\r\n");
                lock (sendGate) stream.Write(bytes, 0, bytes.Length);
            }

            string NewNick()
            {
                // Twitch's anonymous read-only login; elsewhere a nick that
                // fits RFC 2812's nine characters.
                return room.Twitch ? "justinfan" + feed.random.Next(10000, 100000000).ToString(CultureInfo.InvariantCulture)
                                   : "quendo" + feed.random.Next(100, 1000).ToString(CultureInfo.InvariantCulture);
            }

            void Register()
            {
                nick = NewNick();
                // Tags, where the server offers them: Twitch's own, or IRCv3's.
                Send(room.Twitch ? "CAP REQ :twitch.tv/tags twitch.tv/commands" : "CAP REQ :message-tags");
                Send("NICK " + nick);
                Send("USER quendo 0 * :Quendo");
            }

            string ReadLines()
            {
                var buffer = new byte[ReadBufferBytes];
                var line = new byte[IrcMessage.MaxLineBytes];
                int length = 0;
                bool overlong = false;
                while (true)
                {
                    int got;
                    try
                    {
                        got = stream.Read(buffer, 0, buffer.Length);
                    }
                    catch (Exception e)
                    {
                        return closeReason ?? NetConnection.Describe(e);
                    }
                    if (got <= 0) return closeReason ?? "the server closed the connection";
                    Interlocked.Exchange(ref lastHeardMs, Clock.ElapsedMilliseconds);
                    for (int i = 0; i < got; ++i)
                    {
                        byte b = buffer[i];
                        if (b == (byte)'\n')
                        {
                            if (overlong)
                                Dropped("longer than " + IrcMessage.MaxLineBytes + " bytes");
                            else
                                Take(line, length > 0 && line[length - 1] == (byte)'\r' ? length - 1 : length);
                            if (closeReason != null) return closeReason;
                            length = 0;
                            overlong = false;
                        }
                        else if (overlong)
                        {
                        }
                        else if (length == line.Length)
                        {
                            overlong = true;
                        }
                        else
                        {
                            line[length++] = b;
                        }
                    }
                }
            }

            void Dropped(string why)
            {
                // Once per connection, then every thousandth.
                if (droppedLines++ % 1000 == 0)
                    feed.Log("a line from the server was dropped: " + why +
                             (droppedLines > 1 ? " (" + droppedLines + " so far)" : ""));
            }

            void Take(byte[] line, int length)
            {
                if (length == 0) return;
                string problem;
                IrcMessage message = IrcMessage.Parse(line, 0, length, out problem);
                if (message == null)
                {
                    Dropped(problem);
                    return;
                }
                Handle(message);
            }

            bool IsOurChannel(string target)
            {
                return target != null && string.Equals(target, room.Channel, StringComparison.OrdinalIgnoreCase);
            }

            void Handle(IrcMessage m)
            {
                switch (m.Command)
                {
                    case "PING":
                        Send(m.Params.Count > 0 ? "PONG :" + m.Params[m.Params.Count - 1] : "PONG");
                        break;
                    case "CAP":
                        if (!welcomed && !capEnded && (m.Param(1) == "ACK" || m.Param(1) == "NAK"))
                        {
                            capEnded = true;
                            Send("CAP END");
                        }
                        break;
                    case "001":
                        if (welcomed)
                        {
                            feed.Log("the server welcomed us a second time; ignored");
                            break;
                        }
                        welcomed = true;
                        if (!string.IsNullOrEmpty(m.Param(0))) nick = m.Param(0);
                        Send("JOIN " + room.Channel);
                        break;
                    case "432":
                    case "433":
                        if (welcomed) break;
                        if (++nickTries > MaxNickTries)
                        {
                            End("the server took none of " + MaxNickTries + " nicks");
                            break;
                        }
                        nick = NewNick();
                        Send("NICK " + nick);
                        break;
                    case "JOIN":
                        if (!string.Equals(m.Nick, nick, StringComparison.OrdinalIgnoreCase)) break;
                        if (IsOurChannel(m.Param(0)))
                        {
                            if (!Joined)
                            {
                                Joined = true;
                                feed.GotIn("joined");
                            }
                        }
                        else if (m.Param(0) != null && foreignChannels.Count < 100 && foreignChannels.Add(m.Param(0)))
                        {
                            feed.Log("the server put us into another channel; its messages are ignored");
                        }
                        break;
                    case "PRIVMSG":
                        if (IsOurChannel(m.Param(0))) TakeComment(m);
                        break;
                    case "CLEARMSG":
                        if (IsOurChannel(m.Param(0)))
                        {
                            string id = m.Tag("target-msg-id");
                            if (!string.IsNullOrEmpty(id)) feed.Store.RemoveById(id);
                        }
                        break;
                    case "CLEARCHAT":
                        if (IsOurChannel(m.Param(0)))
                        {
                            string user = m.Param(1);
                            if (string.IsNullOrEmpty(user)) feed.Store.Clear();
                            else feed.Store.RemoveByUser(user.ToLowerInvariant());
                        }
                        break;
                    case "RECONNECT":
                        ReconnectAsked = true;
                        End("the server asked us to reconnect");
                        break;
                    case "KICK":
                        if (IsOurChannel(m.Param(0)) && string.Equals(m.Param(1), nick, StringComparison.OrdinalIgnoreCase))
                            End("we were removed from the channel");
                        break;
                    case "ERROR":
                        End("the server ended the connection: " + TextRules.Clip(IrcText.Clean(m.Param(0) ?? ""), 200));
                        break;
                    case "403": case "405": case "471": case "473": case "474": case "475": case "476": case "477":
                        End("the server refused to let us join: " +
                            TextRules.Clip(IrcText.Clean(m.Param(m.Params.Count - 1) ?? ""), 200));
                        break;
                }
            }

            void TakeComment(IrcMessage m)
            {
                string content = IrcText.MessageText(m.Param(1));
                string login = m.Nick;
                if (content == null || string.IsNullOrEmpty(login) || feed.Stopping) return;
                // The server's own display name (Twitch's). A client's
                // "+display-name" is not taken: an IRCv3 server relays it
                // as sent, so any client could show itself as anyone.
                string user = IrcText.Clean(m.Tag("display-name"));
                if (user.Length == 0) user = IrcText.Clean(login);
                string id = m.Tag("id") ?? m.Tag("msgid");
                feed.Store.Add(new Comment(user, content, string.IsNullOrEmpty(id) ? null : id,
                                           login.ToLowerInvariant()));
            }
        }
    }
}

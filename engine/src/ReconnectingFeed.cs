// What every network room's feed shares: a thread of its own that runs one
// session (a connection from connect to close) after another, a pause
// between them that doubles from 0.5 s to 8 s and falls back to 0.5 s once
// a session got in, one log line for each change of state rather than one
// per retry, and Dispose shutting the current connection down, which ends
// a blocked read at once.
using System;
using System.Diagnostics;
using System.Globalization;
using System.Threading;

namespace Quendo
{
    abstract class ReconnectingFeed : IRoomFeed
    {
        const int FirstPauseMs = 500;
        const int LongestPauseMs = 8000;
        protected static readonly Stopwatch Clock = Stopwatch.StartNew();

        protected readonly NetworkRoom Room;
        protected readonly CommentStore Store;
        readonly Action<string> log;
        readonly object gate = new object();   // guards stopping and the pauses
        readonly object connectionGate = new object();   // guards current
        readonly ManualResetEvent stopped = new ManualResetEvent(false);
        NetConnection current;   // the session's, which Dispose shuts down
        Thread thread;
        volatile bool stopping;
        string lastReport;
        bool sessionGotIn;

        protected ReconnectingFeed(NetworkRoom room, CommentStore store, Action<string> log)
        {
            Room = room;
            Store = store;
            this.log = log;
        }

        // Called at the end of the subclass's constructor.
        protected void Start()
        {
            thread = new Thread(Run);
            thread.IsBackground = true;
            thread.Name = "Quendo room " + Room.Describe();
            thread.Start();
        }

        // Comments arrive on the feed's thread; nothing to do here.
        public void Poll() { }

        public void Dispose()
        {
            lock (gate)
            {
                if (stopping) return;
                stopping = true;
                ShutDownCurrent();
                Monitor.PulseAll(gate);
            }
            stopped.Set();
            // Shutting the connection down ends the thread's read at once; a
            // short wait lets it end before "quit" returns. It may be sending
            // a log line to a window of the calling thread, so sent messages
            // get through meanwhile. A thread still busy (a name lookup
            // cannot be cut short) ends by itself, logging and adding nothing.
            if (thread == null) return;
            long until = Clock.ElapsedMilliseconds + 500;
            while (!thread.Join(1) && Clock.ElapsedMilliseconds < until)
            {
                Msg msg;
                NativeMethods.PeekMessage(out msg, IntPtr.Zero, 0, 0, NativeMethods.PM_NOREMOVE);
            }
        }

        protected bool Stopping { get { return stopping; } }

        // Set once Dispose began.
        protected WaitHandle Stopped { get { return stopped; } }

        // One connection attempt to its end: why it ended.
        protected abstract string RunSession();

        // A test's time limit in milliseconds from `variable` (100 to
        // 600000), or 0 when it sets none.
        protected static int TestTimeLimit(string variable)
        {
            int limit;
            string text = Environment.GetEnvironmentVariable(variable);
            if (text != null && int.TryParse(text, NumberStyles.None, CultureInfo.InvariantCulture, out limit) &&
                limit >= 100 && limit <= 600000)
                return limit;
            return 0;
        }

        // A connection that Dispose shuts down; null and why when it could
        // not be made.
        protected NetConnection Open(string host, int port, bool tls, int connectMs, int handshakeMs, out string problem)
        {
            var connection = new NetConnection(host, port, tls);
            lock (connectionGate)
            {
                current = connection;
            }
            // Dispose marks the feed stopping before it shuts the current
            // connection down, and sets Stopped after: stopped meanwhile,
            // this check or Connect sees it.
            problem = stopping ? "stopped" : connection.Connect(connectMs, handshakeMs, stopped);
            if (problem == null) return connection;
            Close(connection);
            return null;
        }

        // On the feed's thread, once nothing reads or writes the connection.
        protected void Close(NetConnection connection)
        {
            if (connection == null) return;
            lock (connectionGate)
            {
                if (current == connection) current = null;
            }
            connection.Close();
        }

        // Ends the current connection's reads and writes, from any thread;
        // the session's own thread closes it.
        void ShutDownCurrent()
        {
            lock (connectionGate)
            {
                if (current != null) current.ShutDown();
            }
        }

        // Whether the next session may start now (false: stopped); a feed
        // that must hold logins back waits here.
        protected virtual bool BeforeSession()
        {
            return !stopping;
        }

        // The server asked for a new connection: the next comes at once.
        protected bool ReconnectAtOnce;

        protected void Log(string line)
        {
            if (stopping) return;
            try
            {
                log("Quendo room " + Room.Describe() + ": " + line);
            }
            catch (Exception)
            {
            }
        }

        // One line for a change of state: a state that repeats is not
        // logged again until another came.
        protected void Report(string state)
        {
            if (state == lastReport) return;
            lastReport = state;
            Log(state);
        }

        // The session got in (logged in, joined): the next pause starts
        // short again, and the state is logged even if it was before.
        protected void GotIn(string state)
        {
            sessionGotIn = true;
            lastReport = null;
            Report(state);
        }

        // False when stopped while waiting.
        protected bool Pause(int ms)
        {
            long until = Clock.ElapsedMilliseconds + ms;
            lock (gate)
            {
                while (!stopping)
                {
                    long left = until - Clock.ElapsedMilliseconds;
                    if (left <= 0) return true;
                    Monitor.Wait(gate, (int)left);
                }
                return false;
            }
        }

        void Run()
        {
            // An exception leaving an engine thread would end the host process.
            try
            {
                RunSessions();
            }
            catch (Exception e)
            {
                Log("stopped: " + e.GetBaseException().Message);
            }
        }

        void RunSessions()
        {
            int pauseMs = FirstPauseMs;
            Log("connecting");
            while (!stopping)
            {
                if (!BeforeSession()) return;
                sessionGotIn = false;
                ReconnectAtOnce = false;
                string ending;
                try
                {
                    ending = RunSession();
                }
                catch (Exception e)
                {
                    ending = NetConnection.Describe(e);
                }
                if (stopping) return;
                if (sessionGotIn) pauseMs = FirstPauseMs;
                int waitMs = ReconnectAtOnce ? 0 : pauseMs;
                if (!ReconnectAtOnce) pauseMs = Math.Min(pauseMs * 2, LongestPauseMs);
                Report(ending + (ReconnectAtOnce ? "; reconnecting" : "; trying again"));
                if (!Pause(waitMs)) return;
            }
        }
    }
}

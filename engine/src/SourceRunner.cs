// The picking of one source between "start:" and "stop:": a timer thread
// that holds the source's room (shared with the other sources on it) and,
// every "show_second" seconds, has its feed take what is new and sends one
// comment picked at random to the source's window; and again at once when
// the comment on screen is removed from the room (a moderator's deletion,
// a room file read anew).
using System;
using System.Diagnostics;
using System.Threading;

namespace Quendo
{
    // A source's settings, shared between the host thread that stores them
    // and the source's timer thread that reads them once per pick.
    sealed class SharedSettings
    {
        readonly object gate = new object();
        EngineSettings value = new EngineSettings();

        public EngineSettings Get() { lock (gate) return value; }
        // `settings` is not changed afterwards by whoever stored it.
        public void Set(EngineSettings settings) { lock (gate) value = settings; }
    }

    sealed class SourceRunner
    {
        const int MaxPickIntervalSeconds = 24 * 60 * 60;
        // The text that clears a pick off the screen: the plug-in trims
        // spaces, so a lone space draws nothing and still counts as new.
        const string ClearText = " ";
        static readonly Stopwatch clock = Stopwatch.StartNew();
        static int seeds = Environment.TickCount;

        enum Wake { Deadline, Settings, Removed, Stop }

        // A failed pick is tried again after this pause.
        const int FailurePauseMs = 1000;
        // A pick for a removed comment comes at once, but no sooner than
        // this after the last pick: a server deleting comment after comment
        // costs the host a few texts a second, not one per deletion.
        const int RemovalPickGapMs = 200;
        // Tests make a source's first picks fail with this many.
        const string FaultVariable = "QUENDO_TEST_FAILING_PICKS";

        readonly int id;
        readonly SharedSettings settings;
        readonly MessageChannel channel;
        readonly object gate = new object();
        readonly Thread thread;
        bool stopRequested;
        bool settingsChanged;
        bool storeRemoved;

        // The timer thread's own.
        readonly Random random = new Random(Interlocked.Increment(ref seeds) * 7919 ^ Guid.NewGuid().GetHashCode());
        readonly Action<string> roomLog;
        bool entered;
        string roomName;
        bool roomBackup;  // the "is_backup_server" roomName was entered with
        SharedRoom room;  // null when roomName names none
        long lastSerial = -1;  // of the last picked comment
        long shownSerial = -1; // of the comment on screen; -1: none of the room's
        readonly Action onRemoved;
        long clearAt = -1;     // when "keep_danmu" clears the shown text; -1: never
        bool loggedRecordProblem;
        bool loggedModeType;
        long next;
        long? lastPickTime;
        string lastFailure;
        int injectedFaults;

        public SourceRunner(int id, SharedSettings settings, MessageChannel channel)
        {
            this.id = id;
            this.settings = settings;
            this.channel = channel;
            roomLog = line => channel.Log(line, id);
            onRemoved = StoreRemoved;
            int faults;
            if (TextRules.TryParseInt32(Environment.GetEnvironmentVariable(FaultVariable) ?? "", out faults))
                injectedFaults = faults;
            thread = new Thread(Run);
            thread.IsBackground = true;
            thread.Name = "Quendo source " + id;
            thread.Start();
        }

        public Thread Thread { get { return thread; } }

        // Asks the thread to end; it does at its next wait or when its
        // pending send has been taken.
        public void RequestStop()
        {
            lock (gate)
            {
                stopRequested = true;
                Monitor.PulseAll(gate);
            }
        }

        // The settings were stored anew: the next pick comes "show_second"
        // (the new value) after the last one, and reads the room they name.
        public void SettingsChanged()
        {
            lock (gate)
            {
                settingsChanged = true;
                Monitor.PulseAll(gate);
            }
        }

        // A removal from the room's store, told from the remover's thread.
        void StoreRemoved()
        {
            lock (gate)
            {
                storeRemoved = true;
                Monitor.PulseAll(gate);
            }
        }

        // "thanks_string" with "$user$" and "$content$" replaced, both in one
        // pass, so a user name holding "$content$" is not expanded.
        public static string Format(string thanksString, Comment comment)
        {
            const string user = "$user$";
            const string content = "$content$";
            var output = new System.Text.StringBuilder();
            int pos = 0;
            while (pos < thanksString.Length)
            {
                if (string.CompareOrdinal(thanksString, pos, user, 0, user.Length) == 0)
                {
                    output.Append(comment.User);
                    pos += user.Length;
                }
                else if (string.CompareOrdinal(thanksString, pos, content, 0, content.Length) == 0)
                {
                    output.Append(comment.Content);
                    pos += content.Length;
                }
                else
                {
                    output.Append(thanksString[pos++]);
                }
            }
            return output.ToString();
        }

        // A saturated hue at full value as 0x00RRGGBB, so the text stays
        // readable on dark and light backgrounds alike.
        public static int RandomTextColor(Random random)
        {
            int hue = random.Next(360);
            int low = random.Next(97);
            int span = 255 - low;
            int rising = low + span * (hue % 60) / 60;
            int falling = 255 - span * (hue % 60) / 60;
            int r, g, b;
            switch (hue / 60)
            {
                case 0: r = 255; g = rising; b = low; break;
                case 1: r = falling; g = 255; b = low; break;
                case 2: r = low; g = 255; b = rising; break;
                case 3: r = low; g = falling; b = 255; break;
                case 4: r = rising; g = low; b = 255; break;
                default: r = 255; g = low; b = falling; break;
            }
            return (r << 16) | (g << 8) | b;
        }

        // The seconds between picks: "show_second", at least 1, at most a day.
        public static int IntervalSeconds(int showSecond)
        {
            return Math.Max(1, Math.Min(showSecond, MaxPickIntervalSeconds));
        }

        Wake WaitUntil(long deadlineMs)
        {
            lock (gate)
            {
                while (!stopRequested && !settingsChanged && !storeRemoved)
                {
                    long left = deadlineMs - clock.ElapsedMilliseconds;
                    if (left <= 0) break;
                    Monitor.Wait(gate, (int)Math.Min(left, int.MaxValue));
                }
                if (stopRequested) return Wake.Stop;
                if (settingsChanged)
                {
                    settingsChanged = false;
                    return Wake.Settings;
                }
                if (storeRemoved)
                {
                    storeRemoved = false;
                    return Wake.Removed;
                }
                return Wake.Deadline;
            }
        }

        void Run()
        {
            // An exception leaving an engine thread would end the host process.
            try
            {
                RunPicks();
            }
            catch (Exception e)
            {
                try
                {
                    channel.Log("Quendo pick: stopped for source " + id + ": " + e.GetBaseException().Message, id);
                }
                catch (Exception)
                {
                }
            }
            finally
            {
                LeaveRoom();
            }
        }

        void RunPicks()
        {
            next = clock.ElapsedMilliseconds;
            while (true)
            {
                Wake wake = WaitUntil(clearAt >= 0 ? Math.Min(next, clearAt) : next);
                if (wake == Wake.Stop) return;
                if (wake == Wake.Settings)
                {
                    if (lastPickTime != null)
                        next = lastPickTime.Value + 1000L * IntervalSeconds(settings.Get().ShowSecond);
                    // A pick due before the clearing replaces the text anyway.
                    if (clearAt >= 0 && next <= clearAt) clearAt = -1;
                    continue;
                }
                if (wake == Wake.Removed)
                {
                    if (ShownIsGone())
                        next = Math.Min(next, Math.Max(clock.ElapsedMilliseconds,
                                                       (lastPickTime ?? long.MinValue / 2) + RemovalPickGapMs));
                    continue;
                }
                if (clearAt >= 0 && clock.ElapsedMilliseconds >= clearAt)
                {
                    clearAt = -1;
                    shownSerial = -1;
                    channel.SendText(id, MessageChannel.CopyDataText, ClearText);
                    continue;
                }
                string failure;
                try
                {
                    PickOnce();
                    lastFailure = null;
                    continue;
                }
                catch (Exception e)
                {
                    failure = e.GetBaseException().Message;
                }
                // Whatever went wrong may pass: try again after a pause,
                // saying so once for a failure that repeats.
                if (failure != lastFailure)
                    channel.Log("Quendo pick: picking failed for source " + id + ": " + failure +
                                "; trying again in " + FailurePauseMs / 1000 + " s", id);
                lastFailure = failure;
                next = clock.ElapsedMilliseconds + FailurePauseMs;
            }
        }

        // Whether the comment on screen has left the room's store.
        bool ShownIsGone()
        {
            return shownSerial >= 0 && room != null && !room.Store.Holds(shownSerial);
        }

        // Follows the room the settings name: leaves the one before.
        void EnterRoom(string name, bool backup)
        {
            LeaveRoom();
            lastSerial = -1;
            shownSerial = -1;
            string problem;
            room = Rooms.Acquire(name, backup, roomLog, out problem);
            entered = true;
            roomName = name;
            roomBackup = backup;
            if (room != null)
            {
                room.Store.Removed += onRemoved;
                return;
            }
            if (RoomName.IsNetworkName(name))
                channel.Log("Quendo room: " + problem + "; nothing is shown for source " + id, id);
            else
                channel.Log("Quendo room: " + problem + "; no room file is opened for source " + id, id);
        }

        void LeaveRoom()
        {
            SharedRoom left = room;
            room = null;
            if (left == null) return;
            left.Store.Removed -= onRemoved;
            Rooms.Release(left, roomLog);
        }

        // One pick, and with "keep_danmu" when to clear it. With nothing
        // to pick and no placeholder, a comment still on screen is cleared:
        // it was removed from the room.
        void PickOnce()
        {
            EngineSettings s = settings.Get();
            bool backup = s.Integer(EngineSettings.Find("is_backup_server")) != 0 &&
                          NetworkRooms.TakesBackupServer(s.RoomName);
            if (!entered || s.RoomName != roomName || backup != roomBackup) EnterRoom(s.RoomName, backup);
            if (room != null) room.Feed.Poll();
            if (s.RandomModeType != 0 && s.RandomModeType != 1 && !loggedModeType)
            {
                channel.Log("Quendo pick: RandomModeType " + s.RandomModeType +
                            " is unknown; picking plain random", id);
                loggedModeType = true;
            }
            if (injectedFaults > 0)
            {
                --injectedFaults;
                throw new InvalidOperationException("a fault injected by " + FaultVariable);
            }

            long pickTime = clock.ElapsedMilliseconds;
            lastPickTime = pickTime;
            clearAt = -1;
            string text = null;
            long shown = -1;
            Comment comment = room == null ? null
                : room.Store.Pick(s.ShowSize, s.RandomModeType == 1, random, ref lastSerial);
            if (comment != null)
            {
                text = Format(s.ThanksString, comment);
                shown = lastSerial;
                if (s.IsSaveRecord != 0)
                {
                    string problem = PickRecord.Append(s.SaveFolder, comment);
                    if (problem != null && !loggedRecordProblem)
                        channel.Log("Quendo record: " + problem + "; picks are not recorded", id);
                    loggedRecordProblem = problem != null;
                }
            }
            else if (room != null && s.IsNoThanks != 0 && !string.IsNullOrEmpty(s.NoThanksString))
            {
                text = s.NoThanksString;
            }
            bool wasShown = shownSerial >= 0;
            // Before the send: a removal while it is on its way is seen.
            shownSerial = shown;
            if (text != null)
            {
                if (s.RandomColor != 0)
                    channel.SendText(id, MessageChannel.CopyDataRandomForeColor,
                                     TextRules.Decimal(RandomTextColor(random)));
                channel.SendText(id, MessageChannel.CopyDataText,
                                 TextRules.FitTexture(text, s.FontSize, s.Outline, s.OutlineSize));
            }
            else if (wasShown)
            {
                channel.SendText(id, MessageChannel.CopyDataText, ClearText);
            }

            int interval = IntervalSeconds(s.ShowSecond);
            // From the pick, not from the last deadline: a send the host
            // took long to deliver does not cause a burst of picks.
            next = pickTime + 1000L * interval;
            if (text != null && s.KeepDanmu > 0 && s.KeepDanmu < interval)
                clearAt = pickTime + 1000L * s.KeepDanmu;
        }
    }
}

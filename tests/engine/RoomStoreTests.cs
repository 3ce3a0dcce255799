// The engine's rooms from inside, compiled with its sources: the comment
// store's bounds, removals and picks (also while other threads add and
// remove), the room registry's sharing and its log, and records appended
// by two processes at once.
//
//   RoomStoreTests.exe                          runs the checks
//   RoomStoreTests.exe record FOLDER COUNT TAG  appends COUNT records (a child)
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;

namespace Quendo.Tests
{
    static class RoomStoreTests
    {
        const int ChildRecords = 2000;

        static int Main(string[] args)
        {
            if (args.Length == 4 && args[0] == "record") return RecordAsChild(args[1], int.Parse(args[2]), args[3]);
            Bounds();
            Removals();
            Picks();
            PicksWhileOthersChangeTheStore();
            SharedRooms();
            RecordsFromTwoProcesses();
            return Checks.Finish("room store");
        }

        static Comment Text(string content, string id = null, string user = null)
        {
            return new Comment(user ?? "", content, id, user);
        }

        static string Contents(CommentStore store)
        {
            return string.Join(",", store.Snapshot().Select(c => c.Content).ToArray());
        }

        static void Bounds()
        {
            long ten = CommentStore.SizeOf(Text("0123456789"));
            string twice = new string('y', 10 + CommentStore.OverheadBytes / 2);
            var cases = new[] {
                // capacity, bytes, the contents added, what stays
                new { Count = 3, Bytes = 1L << 30, Added = "a,b,c,d,e", Kept = "c,d,e" },
                new { Count = 100, Bytes = 3 * ten, Added = "0123456789,1123456789,2123456789,3123456789",
                      Kept = "1123456789,2123456789,3123456789" },
                // One of twice the size pushes two out.
                new { Count = 100, Bytes = 3 * ten, Added = "0123456789,1123456789,2123456789," + twice,
                      Kept = "2123456789," + twice },
            };
            foreach (var c in cases)
            {
                var store = new CommentStore(c.Count, c.Bytes);
                store.AddRange(c.Added.Split(',').Select(s => Text(s)).ToList());
                Checks.Expect(Contents(store) == c.Kept, "bounds " + c.Count + "/" + c.Bytes + ": kept " + Contents(store));
                Checks.Expect(store.Bytes <= c.Bytes, "bounds: " + store.Bytes + " bytes over " + c.Bytes);
            }

            // The engine's own bounds: long comments stop at the byte bound
            // long before the count bound, the newest kept.
            var full = new CommentStore();
            string longText = new string('x', 4000);
            for (int i = 0; i < 20000; ++i) full.Add(Text(longText + i));
            Checks.Expect(full.Bytes <= CommentStore.ByteCapacity, "the byte bound holds: " + full.Bytes);
            Checks.Expect(full.Count < 20000 && full.Count > 8000, "long comments kept: " + full.Count);
            Comment[] all = full.Snapshot();
            Checks.Expect(all[all.Length - 1].Content == longText + 19999, "the newest is kept");
            var many = new CommentStore();
            for (int i = 0; i < CommentStore.Capacity + 5; ++i) many.Add(Text("c" + i));
            Checks.Expect(many.Count == CommentStore.Capacity && many.Snapshot()[0].Content == "c5",
                          "the count bound drops the oldest");
        }

        static void Removals()
        {
            var store = new CommentStore(10, 1L << 30);
            store.AddRange(new List<Comment> {
                Text("a", "1", "ann"), Text("b", "2", "bob"), Text("c", "3", "ann"),
                Text("d", null, null), Text("e", "5", "bob"),
            });
            long before = store.Bytes;
            Checks.Expect(store.RemoveById("2") && !store.RemoveById("2") && !store.RemoveById("9") &&
                          !store.RemoveById(null), "remove by id, once");
            Checks.Expect(Contents(store) == "a,c,d,e", "after removing id 2: " + Contents(store));
            Checks.Expect(store.RemoveByUser("ann") == 2 && store.RemoveByUser("ann") == 0 && store.RemoveByUser(null) == 0,
                          "remove by user");
            Checks.Expect(Contents(store) == "d,e", "after removing ann: " + Contents(store));
            Checks.Expect(store.Bytes == CommentStore.SizeOf(Text("d")) + CommentStore.SizeOf(Text("e", "5", "bob")) &&
                          store.Bytes < before, "bytes follow removals: " + store.Bytes);
            store.Add(Text("f"));
            Checks.Expect(Contents(store) == "d,e,f", "added after removals: " + Contents(store));
            store.Clear();
            Checks.Expect(store.Count == 0 && store.Bytes == 0, "cleared");
            long last = -1;
            Checks.Expect(store.Pick(0, true, new Random(1), ref last) == null, "an empty store picks nothing");
        }

        static void Picks()
        {
            var random = new Random(7);
            var store = new CommentStore(100, 1L << 30);
            for (int i = 0; i < 10; ++i) store.Add(Text("c" + i));
            var cases = new[] {
                // show_size, not again, the comments a pick may be
                new { Size = 3, NotAgain = true, Pool = "c7,c8,c9" },
                new { Size = 1, NotAgain = true, Pool = "c9" },
                new { Size = 0, NotAgain = false, Pool = "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9" },
                new { Size = 50, NotAgain = true, Pool = "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9" },
                new { Size = -4, NotAgain = true, Pool = "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9" },
                new { Size = 2, NotAgain = false, Pool = "c8,c9" },
            };
            foreach (var c in cases)
            {
                var pool = new HashSet<string>(c.Pool.Split(','));
                var seen = new HashSet<string>();
                long last = -1;
                string previous = null;
                bool repeated = false;
                for (int i = 0; i < 2000; ++i)
                {
                    string picked = store.Pick(c.Size, c.NotAgain, random, ref last).Content;
                    Checks.Expect(pool.Contains(picked), "show_size " + c.Size + " picked " + picked);
                    repeated |= picked == previous;
                    previous = picked;
                    seen.Add(picked);
                }
                Checks.Expect(seen.SetEquals(pool), "show_size " + c.Size + " reaches its whole pool");
                Checks.Expect(repeated == (!c.NotAgain || pool.Count == 1),
                              "show_size " + c.Size + ": repeats " + repeated);
            }
        }

        // Feeds add and moderators remove while a source picks: a pick never
        // repeats the last one, never returns a comment removed before it
        // began, and nothing throws.
        static void PicksWhileOthersChangeTheStore()
        {
            var store = new CommentStore(5000, 1L << 30);
            for (int i = 0; i < 1000; ++i) store.Add(Text("seed" + i, "s" + i, "user" + i % 50));
            var removedAt = new ConcurrentDictionary<string, long>();
            long stamp = 0;
            int stop = 0;
            var failures = new ConcurrentQueue<string>();
            int nextId = 0;
            ThreadStart adder = () =>
            {
                try
                {
                    while (Thread.VolatileRead(ref stop) == 0)
                    {
                        int n = Interlocked.Increment(ref nextId);
                        store.Add(Text("c" + n, "c" + n, "user" + n % 50));
                        Thread.Yield();
                    }
                }
                catch (Exception e) { failures.Enqueue(e.ToString()); }
            };
            ThreadStart remover = () =>
            {
                var random = new Random(3);
                try
                {
                    while (Thread.VolatileRead(ref stop) == 0)
                    {
                        int n = Thread.VolatileRead(ref nextId) - random.Next(8);
                        if (store.RemoveById("c" + n)) removedAt["c" + n] = Interlocked.Increment(ref stamp);
                        if (random.Next(500) == 0) store.RemoveByUser("user" + random.Next(50));
                        Thread.Yield();
                    }
                }
                catch (Exception e) { failures.Enqueue(e.ToString()); }
            };
            var threads = new[] { new Thread(adder), new Thread(adder), new Thread(remover) };
            foreach (Thread t in threads) t.Start();
            var pickRandom = new Random(11);
            long last = -1;
            Comment previous = null;
            for (int i = 0; i < 100000 && failures.IsEmpty; ++i)
            {
                long startedAt = Interlocked.Read(ref stamp);
                Comment picked = store.Pick(4, true, pickRandom, ref last);
                long at;
                if (picked == null) continue;
                if (picked == previous) failures.Enqueue("picked " + picked.Content + " twice in a row");
                if (picked.Id != null && removedAt.TryGetValue(picked.Id, out at) && at <= startedAt)
                    failures.Enqueue("picked " + picked.Content + " after it was removed");
                previous = picked;
            }
            Thread.VolatileWrite(ref stop, 1);
            foreach (Thread t in threads) Checks.Expect(t.Join(30000), "a store thread ends");
            string failure;
            Checks.Expect(!failures.TryPeek(out failure), "picks while the store changes: " + failure);
            Checks.Expect(store.Count <= 5000, "the count bound holds while adding from two threads");
            Checks.Expect(removedAt.Count > 0, "removals happened while picking");
        }

        static void SharedRooms()
        {
            string folder = Path.Combine(Path.GetTempPath(), "quendo-rooms-" + Process.GetCurrentProcess().Id);
            string rooms = Path.Combine(Path.Combine(Path.Combine(folder, "plugins"), "MiravoQuendo"), "rooms");
            Directory.CreateDirectory(rooms);
            string home = Directory.GetCurrentDirectory();
            string engineFolder = RoomName.EngineFolder;
            Directory.SetCurrentDirectory(folder);
            RoomName.EngineFolder = Path.GetDirectoryName(rooms);
            try
            {
                var first = new List<string>();
                var second = new List<string>();
                Action<string> firstLog = line => { lock (first) first.Add(line); };
                Action<string> secondLog = line => { lock (second) second.Add(line); };
                string problem;
                SharedRoom a = Rooms.Acquire("shared", firstLog, out problem);
                SharedRoom b = Rooms.Acquire("shared", secondLog, out problem);
                Checks.Expect(a != null && a == b && a.Store == b.Store && a.Feed == b.Feed, "one room per name");
                Checks.Expect(Rooms.Acquire("other", firstLog, out problem) != a, "another name, another room");

                // Sources poll from their threads at once; each line is taken once.
                File.WriteAllText(Path.Combine(rooms, "shared.txt"), "u\tone\nu\ttwo\n");
                var pollers = Enumerable.Range(0, 4).Select(_ => new Thread(() => { for (int i = 0; i < 50; ++i) a.Feed.Poll(); })).ToList();
                pollers.ForEach(t => t.Start());
                pollers.ForEach(t => Checks.Expect(t.Join(30000), "a poller ends"));
                Checks.Expect(Contents(a.Store) == "one,two", "a shared room's lines once: " + Contents(a.Store));

                // The room's log goes through one holder, then the next.
                a.Log("to the first");
                Rooms.Release(a, firstLog);
                b.Log("to the second");
                Checks.Expect(first.Contains("to the first") && !second.Contains("to the first") &&
                              second.Contains("to the second") && !first.Contains("to the second"),
                              "the room logs once, through a holder");
                Rooms.Release(b, secondLog);
                SharedRoom again = Rooms.Acquire("shared", firstLog, out problem);
                Checks.Expect(again != null && again != a, "the last release ends the room");

                var refused = new[] { "", "a/b", "../x", "CON", "irc://bad host/#x", "twitch:" };
                foreach (string name in refused)
                {
                    Checks.Expect(Rooms.Acquire(name, firstLog, out problem) == null && !string.IsNullOrEmpty(problem),
                                  "\"" + name + "\" names no room");
                }
                Checks.Expect(Directory.GetFileSystemEntries(rooms).Length == 1, "a network name touches no file");

                // "quit": feeds stop at once; a later append is not read.
                Rooms.CloseAll();
                File.AppendAllText(Path.Combine(rooms, "shared.txt"), "u\tthree\n");
                again.Feed.Poll();
                Checks.Expect(Contents(again.Store) == "", "a closed feed reads nothing: " + Contents(again.Store));
                Rooms.Release(again, firstLog);
            }
            finally
            {
                Directory.SetCurrentDirectory(home);
                RoomName.EngineFolder = engineFolder;
                Directory.Delete(folder, true);
            }
        }

        // Two processes recording into one folder at once lose no line and
        // mix none.
        static void RecordsFromTwoProcesses()
        {
            string folder = Path.Combine(Path.GetTempPath(), "quendo-records-" + Process.GetCurrentProcess().Id);
            Directory.CreateDirectory(folder);
            try
            {
                string runtime = Process.GetCurrentProcess().MainModule.FileName;
                string self = typeof(RoomStoreTests).Assembly.Location;
                var children = new List<Process>();
                foreach (string tag in new[] { "first", "second" })
                {
                    var start = new ProcessStartInfo(runtime,
                        "\"" + self + "\" record \"" + folder + "\" " + ChildRecords + " " + tag);
                    start.UseShellExecute = false;
                    children.Add(Process.Start(start));
                }
                foreach (Process child in children)
                {
                    if (!child.WaitForExit(60000))
                    {
                        child.Kill();
                        Checks.Expect(false, "a recording process ended in time");
                    }
                    Checks.Expect(child.ExitCode == 0, "a recording process succeeded");
                    child.Dispose();
                }
                string[] lines = File.ReadAllLines(Path.Combine(folder, PickRecord.FileName));
                var expected = new HashSet<string>();
                foreach (string tag in new[] { "first", "second" })
                    for (int i = 0; i < ChildRecords; ++i) expected.Add(tag + "\t" + Content(tag, i));
                int whole = lines.Count(line => line.Length > 20 && expected.Contains(line.Substring(20)));
                Checks.Expect(lines.Length == 2 * ChildRecords && whole == 2 * ChildRecords,
                              "records from two processes: " + lines.Length + " lines, " + whole + " whole, of " +
                              2 * ChildRecords);
            }
            finally
            {
                Directory.Delete(folder, true);
            }
        }

        static string Content(string tag, int i) { return i + " " + new string(tag[0], 300 + i % 700); }

        static int RecordAsChild(string folder, int count, string tag)
        {
            for (int i = 0; i < count; ++i)
            {
                string problem = PickRecord.Append(folder, new Comment(tag, Content(tag, i)));
                if (problem != null)
                {
                    Console.Error.WriteLine(problem);
                    return 1;
                }
            }
            return 0;
        }
    }
}

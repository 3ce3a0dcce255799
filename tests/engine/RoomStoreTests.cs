// The engine's rooms from inside, compiled with its sources: the comment
// store's bounds, removals and picks (also while other threads add and
// remove), the room registry's sharing and its log, and records appended
// by two processes at once. The assembly is also the program those two
// processes run:
//
//   RoomStoreTests.exe record FOLDER COUNT TAG  appends COUNT records
using System;
using System.Collections.Concurrent;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;
using NUnit.Framework;

namespace Quendo.Tests
{
    [TestFixture]
    public class RoomStoreTests
    {
        const int ChildRecords = 2000;

        static Comment Text(string content, string id = null, string user = null)
        {
            return new Comment(user ?? "", content, id, user);
        }

        static string Contents(CommentStore store)
        {
            return string.Join(",", store.Snapshot().Select(c => c.Content).ToArray());
        }

        static IEnumerable<TestCaseData> BoundCases()
        {
            long ten = CommentStore.SizeOf(Text("0123456789"));
            string twice = new string('y', 10 + CommentStore.OverheadBytes / 2);
            // capacity, bytes, the contents added, what stays
            yield return new TestCaseData(3, 1L << 30, "a,b,c,d,e", "c,d,e").SetName("TheCountBoundKeepsTheNewest");
            yield return new TestCaseData(100, 3 * ten, "0123456789,1123456789,2123456789,3123456789",
                                          "1123456789,2123456789,3123456789").SetName("TheByteBoundKeepsTheNewest");
            // One of twice the size pushes two out.
            yield return new TestCaseData(100, 3 * ten, "0123456789,1123456789,2123456789," + twice,
                                          "2123456789," + twice).SetName("ALargeCommentPushesTwoOut");
        }

        [TestCaseSource("BoundCases")]
        public void Bounds(int capacity, long bytes, string added, string kept)
        {
            var store = new CommentStore(capacity, bytes);
            store.AddRange(added.Split(',').Select(s => Text(s)).ToList());
            Assert.AreEqual(kept, Contents(store), "kept");
            Assert.LessOrEqual(store.Bytes, bytes, "bytes held");
        }

        // The engine's own bounds: long comments stop at the byte bound long
        // before the count bound, the newest kept.
        [Test]
        public void TheEnginesOwnBounds()
        {
            var full = new CommentStore();
            string longText = new string('x', 4000);
            for (int i = 0; i < 20000; ++i) full.Add(Text(longText + i));
            Assert.LessOrEqual(full.Bytes, CommentStore.ByteCapacity, "the byte bound holds");
            Assert.That(full.Count, Is.InRange(8001, 19999), "long comments kept");
            Comment[] all = full.Snapshot();
            Assert.AreEqual(longText + 19999, all[all.Length - 1].Content, "the newest is kept");
            var many = new CommentStore();
            for (int i = 0; i < CommentStore.Capacity + 5; ++i) many.Add(Text("c" + i));
            Assert.AreEqual(CommentStore.Capacity, many.Count, "the count bound");
            Assert.AreEqual("c5", many.Snapshot()[0].Content, "the count bound drops the oldest");
        }

        [Test]
        public void Removals()
        {
            var store = new CommentStore(10, 1L << 30);
            store.AddRange(new List<Comment> {
                Text("a", "1", "ann"), Text("b", "2", "bob"), Text("c", "3", "ann"),
                Text("d", null, null), Text("e", "5", "bob"),
            });
            long before = store.Bytes;
            Assert.IsTrue(store.RemoveById("2"), "remove id 2");
            Assert.IsFalse(store.RemoveById("2"), "remove id 2 again");
            Assert.IsFalse(store.RemoveById("9"), "remove an id not held");
            Assert.IsFalse(store.RemoveById(null), "remove no id");
            Assert.AreEqual("a,c,d,e", Contents(store), "after removing id 2");
            Assert.AreEqual(2, store.RemoveByUser("ann"), "removed by user");
            Assert.AreEqual(0, store.RemoveByUser("ann"), "removed by user again");
            Assert.AreEqual(0, store.RemoveByUser(null), "removed by no user");
            Assert.AreEqual("d,e", Contents(store), "after removing ann");
            Assert.AreEqual(CommentStore.SizeOf(Text("d")) + CommentStore.SizeOf(Text("e", "5", "bob")), store.Bytes,
                            "bytes follow removals");
            Assert.Less(store.Bytes, before, "bytes follow removals");
            store.Add(Text("f"));
            Assert.AreEqual("d,e,f", Contents(store), "added after removals");
            store.Clear();
            Assert.AreEqual(0, store.Count, "cleared: count");
            Assert.AreEqual(0, store.Bytes, "cleared: bytes");
            long last = -1;
            Assert.IsNull(store.Pick(0, true, new Random(1), ref last), "an empty store picks nothing");
        }

        // A source showing a comment learns of removals (Removed) and asks
        // whether its comment is still held (Holds): told once for each
        // removal that took something, never for one that took nothing.
        [Test]
        public void RemovalsAreToldAndAPickedCommentIsHeldUntilRemoved()
        {
            var store = new CommentStore(10, 1L << 30);
            int told = 0;
            store.Removed += () => ++told;
            store.AddRange(new List<Comment> { Text("a", "1", "ann"), Text("b", "2", "bob"), Text("c", "3", "ann") });
            long shown = -1;
            Assert.AreEqual("c", store.Pick(1, false, new Random(1), ref shown).Content, "the newest");
            Assert.IsTrue(store.Holds(shown), "held after the pick");
            Assert.IsFalse(store.Holds(-1), "no pick is held");
            store.RemoveById("9");
            store.RemoveByUser("nobody");
            Assert.AreEqual(0, told, "removals that took nothing are not told");
            store.RemoveById("2");
            Assert.AreEqual(1, told, "a removal by id");
            Assert.IsTrue(store.Holds(shown), "another comment's removal keeps it");
            store.RemoveByUser("ann");
            Assert.AreEqual(2, told, "a removal by user");
            Assert.IsFalse(store.Holds(shown), "removed with its user");
            store.Add(Text("d"));
            store.Clear();
            store.Clear();
            Assert.AreEqual(3, told, "a clearing, once: the second cleared nothing");
        }

        // show_size, not again, the comments a pick may be
        [TestCase(3, true, "c7,c8,c9")]
        [TestCase(1, true, "c9")]
        [TestCase(0, false, "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9")]
        [TestCase(50, true, "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9")]
        [TestCase(-4, true, "c0,c1,c2,c3,c4,c5,c6,c7,c8,c9")]
        [TestCase(2, false, "c8,c9")]
        public void Picks(int size, bool notAgain, string allowed)
        {
            var random = new Random(7);
            var store = new CommentStore(100, 1L << 30);
            for (int i = 0; i < 10; ++i) store.Add(Text("c" + i));
            var pool = new HashSet<string>(allowed.Split(','));
            var seen = new HashSet<string>();
            long last = -1;
            string previous = null;
            bool repeated = false;
            for (int i = 0; i < 2000; ++i)
            {
                string picked = store.Pick(size, notAgain, random, ref last).Content;
                Assert.That(pool.Contains(picked), "picked " + picked + ", not one of " + allowed);
                repeated |= picked == previous;
                previous = picked;
                seen.Add(picked);
            }
            CollectionAssert.AreEquivalent(pool, seen, "the picks reach the whole pool");
            Assert.AreEqual(!notAgain || pool.Count == 1, repeated, "a pick repeated the one before");
        }

        // Feeds add and moderators remove while a source picks: a pick never
        // repeats the last one, never returns a comment removed before it
        // began, and nothing throws.
        [Test]
        public void PicksWhileOthersChangeTheStore()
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
            try
            {
                var pickRandom = new Random(11);
                long last = -1;
                Comment previous = null;
                // On a loaded machine the other threads may get no time slice
                // during the first picks: go on picking until removals have
                // overlapped them, within a bound.
                var clock = Stopwatch.StartNew();
                for (int i = 0; (i < 100000 || removedAt.Count < 100) && failures.IsEmpty &&
                                clock.ElapsedMilliseconds < 30000; ++i)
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
            }
            finally
            {
                Thread.VolatileWrite(ref stop, 1);
                foreach (Thread t in threads) Assert.IsTrue(t.Join(30000), "a store thread ends");
            }
            string failure;
            Assert.IsFalse(failures.TryPeek(out failure), "picks while the store changes: " + failure);
            Assert.LessOrEqual(store.Count, 5000, "the count bound holds while adding from two threads");
            Assert.GreaterOrEqual(removedAt.Count, 100, "removals happened while picking");
        }

        [Test]
        public void SharedRooms()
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
                Assert.IsNotNull(a, "the room: " + problem);
                Assert.AreSame(a, b, "one room per name");
                Assert.AreSame(a.Store, b.Store, "one store per name");
                Assert.AreSame(a.Feed, b.Feed, "one feed per name");
                Assert.AreNotSame(a, Rooms.Acquire("other", firstLog, out problem), "another name, another room");

                // Sources poll from their threads at once; each line is taken once.
                File.WriteAllText(Path.Combine(rooms, "shared.txt"), "u\tone\nu\ttwo\n");
                var pollers = Enumerable.Range(0, 4).Select(_ => new Thread(() => { for (int i = 0; i < 50; ++i) a.Feed.Poll(); })).ToList();
                pollers.ForEach(t => t.Start());
                pollers.ForEach(t => Assert.IsTrue(t.Join(30000), "a poller ends"));
                Assert.AreEqual("one,two", Contents(a.Store), "a shared room's lines once");

                // The room's log goes through one holder, then the next.
                a.Log("to the first");
                Rooms.Release(a, firstLog);
                b.Log("to the second");
                CollectionAssert.AreEqual(new[] { "to the first" }, first.Where(l => l.StartsWith("to the")).ToArray(),
                                          "the first holder's log");
                CollectionAssert.AreEqual(new[] { "to the second" }, second.Where(l => l.StartsWith("to the")).ToArray(),
                                          "the second holder's log");
                Rooms.Release(b, secondLog);
                SharedRoom again = Rooms.Acquire("shared", firstLog, out problem);
                Assert.IsNotNull(again, "the room again: " + problem);
                Assert.AreNotSame(a, again, "the last release ends the room");

                var refused = new[] { "", "a/b", "../x", "CON", "irc://bad host/#x", "twitch:" };
                foreach (string name in refused)
                {
                    Assert.IsNull(Rooms.Acquire(name, firstLog, out problem), "\"" + name + "\" names no room");
                    Assert.IsNotNullOrEmpty(problem, "\"" + name + "\": why not");
                }
                Assert.AreEqual(1, Directory.GetFileSystemEntries(rooms).Length, "a network name touches no file");

                // "quit": feeds stop at once; a later append is not read.
                Rooms.CloseAll();
                File.AppendAllText(Path.Combine(rooms, "shared.txt"), "u\tthree\n");
                again.Feed.Poll();
                Assert.AreEqual("", Contents(again.Store), "a closed feed reads nothing");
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
        [Test]
        public void RecordsFromTwoProcesses()
        {
            string folder = Path.Combine(Path.GetTempPath(), "quendo-records-" + Process.GetCurrentProcess().Id);
            Directory.CreateDirectory(folder);
            var children = new List<Process>();
            try
            {
                string runtime = Process.GetCurrentProcess().MainModule.FileName;
                string self = typeof(RoomStoreTests).Assembly.Location;
                foreach (string tag in new[] { "first", "second" })
                {
                    var start = new ProcessStartInfo(runtime,
                        "\"" + self + "\" record \"" + folder + "\" " + ChildRecords + " " + tag);
                    start.UseShellExecute = false;
                    children.Add(Process.Start(start));
                }
                foreach (Process child in children)
                {
                    Assert.IsTrue(child.WaitForExit(60000), "a recording process ended in time");
                    Assert.AreEqual(0, child.ExitCode, "a recording process's exit code");
                }
                string[] lines = File.ReadAllLines(Path.Combine(folder, PickRecord.FileName));
                var expected = new HashSet<string>();
                foreach (string tag in new[] { "first", "second" })
                    for (int i = 0; i < ChildRecords; ++i) expected.Add(tag + "\t" + Content(tag, i));
                int whole = lines.Count(line => line.Length > 20 && expected.Contains(line.Substring(20)));
                Assert.AreEqual(2 * ChildRecords, lines.Length, "records from two processes: lines");
                Assert.AreEqual(2 * ChildRecords, whole, "records from two processes: whole ones");
            }
            finally
            {
                foreach (Process child in children)
                {
                    if (!child.HasExited) child.Kill();
                    child.Dispose();
                }
                Directory.Delete(folder, true);
            }
        }

        static string Content(string tag, int i) { return i + " " + new string(tag[0], 300 + i % 700); }

        // The recording child's work: COUNT records of TAG into FOLDER.
        internal static int RecordAsChild(string folder, int count, string tag)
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

    static class RecordingChild
    {
        static int Main(string[] args)
        {
            if (args.Length == 4 && args[0] == "record")
                return RoomStoreTests.RecordAsChild(args[1], int.Parse(args[2]), args[3]);
            Console.Error.WriteLine("usage: RoomStoreTests.exe record FOLDER COUNT TAG (nunit-console runs the tests)");
            return 2;
        }
    }
}

// The engine's launcher of the settings dialog, driven against a stand-in
// dialog (FakeDialog.exe, built beside this assembly): what comes back for
// each kind of answer, the failures it names, one dialog at a time, and
// WM_QUIT during the wait.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;
using NUnit.Framework;

namespace Quendo.Tests
{
    [TestFixture]
    public class DialogFaceTests
    {
        string folder;
        Dictionary<string, string> prepared;

        [TestFixtureSetUp]
        public void MakeFolderWithTheStandIn()
        {
            folder = Path.Combine(Path.GetTempPath(), "form-dialog-tests-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(folder);
            string fake = Path.Combine(Path.GetDirectoryName(typeof(DialogFaceTests).Assembly.Location),
                                       "FakeDialog.exe");
            File.Copy(fake, Path.Combine(folder, DialogFace.ProgramName));
            prepared = SettingsValidator.Prepared(new Dictionary<string, string>
            {
                { "room_name", "demo" }, { "no_thanks_string", "没有弹幕 ✓" }, { "fontSize", "2147483647" },
            }, null);
        }

        [TestFixtureTearDown]
        public void RemoveFolder()
        {
            Directory.Delete(folder, true);
        }

        static void AssertNames(FormAnswer answer, string text)
        {
            StringAssert.Contains(text, answer.Problem ?? "", "the problem names " + text);
        }

        FormAnswer ShowWith(string behaviour)
        {
            Environment.SetEnvironmentVariable("QUENDO_FAKE_DIALOG", behaviour);
            return DialogFace.Show(folder, prepared);
        }

        // What the "slow" stand-in writes into its working folder, the
        // launcher's, once it has started (FakeDialog.cs).
        const string SlowStartedFile = "slow-dialog-started";

        // Starts `action` on a thread of its own once the "slow" dialog that
        // the caller then shows has started (within 30 s).
        Thread OnceTheSlowDialogIsOpen(ThreadStart action)
        {
            string started = Path.Combine(folder, SlowStartedFile);
            File.Delete(started);
            var thread = new Thread(delegate()
            {
                var clock = Stopwatch.StartNew();
                while (!File.Exists(started) && clock.ElapsedMilliseconds < 30000) Thread.Sleep(10);
                action();
            });
            thread.Start();
            return thread;
        }

        [Test]
        public void MissingDialogFailsNamingIt()
        {
            string empty = Path.Combine(folder, "empty");
            Directory.CreateDirectory(empty);
            FormAnswer missing = DialogFace.Show(empty, prepared);
            Assert.AreEqual(FormAnswerKind.Failed, missing.Kind, missing.Problem);
            AssertNames(missing, DialogFace.ProgramName);
        }

        [Test]
        public void MissingLauncherFailsNamingIt()
        {
            if (DialogFace.OnWindows) Assert.Ignore("Windows starts the dialog directly");
            string path = Environment.GetEnvironmentVariable("PATH");
            Environment.SetEnvironmentVariable("PATH", "/nonexistent");
            FormAnswer noLauncher;
            try
            {
                noLauncher = ShowWith("cancel");
            }
            finally
            {
                Environment.SetEnvironmentVariable("PATH", path);
            }
            Assert.AreEqual(FormAnswerKind.Failed, noLauncher.Kind, noLauncher.Problem);
            AssertNames(noLauncher, "\"mono\"");
        }

        [Test]
        public void AppliedAnswerApplies()
        {
            FormAnswer echo = ShowWith("echo");
            Assert.AreEqual(FormAnswerKind.Applied, echo.Kind, echo.Problem);
            Assert.AreEqual("72", echo.Settings["fontSize"], "the dialog's value is taken");
            Assert.AreEqual("没有弹幕 ✓", echo.Settings["no_thanks_string"], "non-ASCII text travels both ways intact");
            Assert.AreEqual(SettingsValidator.Rules.Length, echo.Settings.Count, "every setting is answered");
        }

        [Test]
        public void SettingsTheAnswerLeavesOutKeepTheirPreparedValues()
        {
            FormAnswer partial = ShowWith("partial");
            Assert.AreEqual(FormAnswerKind.Applied, partial.Kind, partial.Problem);
            Assert.AreEqual("7", partial.Settings["show_second"]);
            Assert.AreEqual("1000", partial.Settings["fontSize"]);
            Assert.AreEqual("demo", partial.Settings["room_name"]);
        }

        [Test]
        public void CancelledAnswerCancels()
        {
            Assert.AreEqual(FormAnswerKind.Cancelled, ShowWith("cancel").Kind);
        }

        // behaviour, what the problem must name
        [TestCase("failed", "no display")]
        [TestCase("crash", "exit code 3")]
        [TestCase("garbage", "not JSON")]
        [TestCase("wrong-shape", "\"settings\"")]
        [TestCase("unknown-answer", "maybe")]
        [TestCase("out-of-range", "fontSize")]
        [TestCase("number-value", "fontSize")]
        [TestCase("unknown-key", "colour")]
        public void FailingDialogFailsNamingWhy(string behaviour, string named)
        {
            FormAnswer answer = ShowWith(behaviour);
            Assert.AreEqual(FormAnswerKind.Failed, answer.Kind, behaviour + ": " + answer.Problem);
            AssertNames(answer, named);
        }

        [Test]
        public void SecondDialogIsRefusedWhileOneIsOpen()
        {
            FormAnswer second = null;
            Thread other = OnceTheSlowDialogIsOpen(delegate() { second = DialogFace.Show(folder, prepared); });
            FormAnswer first = ShowWith("slow");
            Assert.IsTrue(other.Join(30000), "the second caller returns");
            Assert.AreEqual(FormAnswerKind.Cancelled, first.Kind, "the first dialog answers: " + first.Problem);
            Assert.IsNotNull(second, "the second caller has an answer");
            Assert.AreEqual(FormAnswerKind.Busy, second.Kind, second.Problem);
        }

        delegate IntPtr WindowProcedure(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);

        [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Unicode)]
        struct WindowClass
        {
            public uint style;
            public WindowProcedure procedure;
            public int classExtra, windowExtra;
            public IntPtr instance, icon, cursor, background;
            public string menuName, className;
        }

        [DllImport("user32.dll", CharSet = CharSet.Unicode)]
        static extern ushort RegisterClassW(ref WindowClass windowClass);

        [DllImport("user32.dll", CharSet = CharSet.Unicode)]
        static extern IntPtr CreateWindowExW(uint exStyle, string className, string windowName, uint style,
                                             int x, int y, int width, int height, IntPtr parent, IntPtr menu,
                                             IntPtr instance, IntPtr param);

        [DllImport("user32.dll")]
        static extern IntPtr DefWindowProcW(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);

        [DllImport("user32.dll")]
        static extern int PostMessageW(IntPtr window, uint message, IntPtr wParam, IntPtr lParam);

        [DllImport("user32.dll")]
        static extern int DestroyWindow(IntPtr window);

        const uint Posted = 0x0400 + 77, Sent = 0x0400 + 78;
        static int posted, sent;
        static readonly WindowProcedure procedure = delegate(IntPtr window, uint message, IntPtr wParam, IntPtr lParam)
        {
            if (message == Posted) ++posted;
            if (message == Sent) ++sent;
            return DefWindowProcW(window, message, wParam, lParam);
        };

        // While the dialog is open, the waiting thread's windows get their
        // posted messages and other threads' sends to them return.
        [Test]
        public void MessagesGetThroughDuringTheWait()
        {
            var windowClass = new WindowClass { procedure = procedure, className = "FormDialogTestWindow" };
            Assert.AreNotEqual(0, RegisterClassW(ref windowClass), "the test's window class registers");
            IntPtr window = CreateWindowExW(0, "FormDialogTestWindow", "", 0, 0, 0, 0, 0, IntPtr.Zero, IntPtr.Zero,
                                            IntPtr.Zero, IntPtr.Zero);
            Assert.AreNotEqual(IntPtr.Zero, window, "the test's window is made");
            try
            {
                PostMessageW(window, Posted, IntPtr.Zero, IntPtr.Zero);
                bool sendReturned = false;
                Thread sender = OnceTheSlowDialogIsOpen(delegate()
                {
                    NativeMethods.SendMessage(window, Sent, IntPtr.Zero, IntPtr.Zero);
                    sendReturned = true;
                });
                FormAnswer answer = ShowWith("slow");
                bool returnedDuringTheWait = sendReturned;
                Assert.IsTrue(sender.Join(30000), "the sending thread ends");
                Assert.AreEqual(FormAnswerKind.Cancelled, answer.Kind, "the slow dialog answers: " + answer.Problem);
                Assert.AreEqual(1, posted, "posted messages dispatched during the wait");
                Assert.AreEqual(1, sent, "sends from another thread handled");
                Assert.IsTrue(returnedDuringTheWait, "the send returned during the wait");
            }
            finally
            {
                DestroyWindow(window);
            }
        }

        // WM_QUIT ends the wait, closes the dialog and is posted again.
        [Test]
        public void QuitEndsTheWaitAndIsPostedAgain()
        {
            NativeMethods.PostQuitMessage(7);
            FormAnswer quit = ShowWith("until-closed");
            Msg msg;
            bool again = NativeMethods.PeekMessage(out msg, IntPtr.Zero, 0, 0, NativeMethods.PM_REMOVE) != 0;
            Assert.AreEqual(FormAnswerKind.Cancelled, quit.Kind, quit.Problem);
            AssertNames(quit, "quitting");
            Assert.IsTrue(again, "a message is waiting after the wait");
            Assert.AreEqual(NativeMethods.WM_QUIT, msg.message, "the waiting message");
            Assert.AreEqual(7L, msg.wParam.ToInt64(), "WM_QUIT's code");
        }
    }
}

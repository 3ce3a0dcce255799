// The engine's launcher of the settings dialog, driven against a stand-in
// dialog: what comes back for each kind of answer, the failures it names,
// one dialog at a time, and WM_QUIT during the wait.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;

namespace Quendo.Tests
{
    internal static class FormDialogTests
    {
        static bool Has(FormAnswer answer, string text)
        {
            return answer.Problem != null && answer.Problem.IndexOf(text, StringComparison.Ordinal) >= 0;
        }

        static FormAnswer ShowWith(string folder, string behaviour, Dictionary<string, string> prepared)
        {
            Environment.SetEnvironmentVariable("QUENDO_FAKE_DIALOG", behaviour);
            return FormDialog.Show(folder, prepared);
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
        static void MessagesGetThrough(string folder, Dictionary<string, string> prepared)
        {
            var windowClass = new WindowClass { procedure = procedure, className = "FormDialogTestWindow" };
            Checks.Expect(RegisterClassW(ref windowClass) != 0, "the test's window class registers");
            IntPtr window = CreateWindowExW(0, "FormDialogTestWindow", "", 0, 0, 0, 0, 0, IntPtr.Zero, IntPtr.Zero,
                                            IntPtr.Zero, IntPtr.Zero);
            Checks.Expect(window != IntPtr.Zero, "the test's window is made");
            PostMessageW(window, Posted, IntPtr.Zero, IntPtr.Zero);
            bool sendReturned = false;
            var sender = new Thread(delegate()
            {
                Thread.Sleep(200);
                NativeMethods.SendMessage(window, Sent, IntPtr.Zero, IntPtr.Zero);
                sendReturned = true;
            });
            sender.Start();
            FormAnswer answer = ShowWith(folder, "slow", prepared);
            bool returnedDuringTheWait = sendReturned;
            sender.Join();
            Checks.Expect(answer.Kind == FormAnswerKind.Cancelled, "the slow dialog answers");
            Checks.Expect(posted == 1, "the posted message was dispatched during the wait, got " + posted);
            Checks.Expect(sent == 1 && returnedDuringTheWait, "a send from another thread returned during the wait");
            DestroyWindow(window);
        }

        static int Main(string[] args)
        {
            string fake = args[0];
            string folder = Path.Combine(Path.GetTempPath(), "form-dialog-tests-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(folder);
            try
            {
                var prepared = SettingsValidator.Prepared(new Dictionary<string, string>
                {
                    { "room_name", "demo" }, { "no_thanks_string", "没有弹幕 ✓" }, { "fontSize", "2147483647" },
                }, null);

                FormAnswer missing = FormDialog.Show(folder, prepared);
                Checks.Expect(missing.Kind == FormAnswerKind.Failed && Has(missing, FormDialog.ProgramName),
                       "a missing dialog fails, naming it: " + missing.Problem);

                File.Copy(fake, Path.Combine(folder, FormDialog.ProgramName));

                string path = Environment.GetEnvironmentVariable("PATH");
                Environment.SetEnvironmentVariable("PATH", "/nonexistent");
                FormAnswer noLauncher = ShowWith(folder, "cancel", prepared);
                Environment.SetEnvironmentVariable("PATH", path);
                if (!FormDialog.OnWindows)
                    Checks.Expect(noLauncher.Kind == FormAnswerKind.Failed && Has(noLauncher, "\"mono\""),
                           "no launcher fails, naming it: " + noLauncher.Problem);

                FormAnswer echo = ShowWith(folder, "echo", prepared);
                Checks.Expect(echo.Kind == FormAnswerKind.Applied, "an applied answer applies: " + echo.Problem);
                if (echo.Settings != null)
                {
                    Checks.Expect(echo.Settings["fontSize"] == "72", "the dialog's value is taken");
                    Checks.Expect(echo.Settings["no_thanks_string"] == "没有弹幕 ✓", "non-ASCII text travels both ways intact");
                    Checks.Expect(echo.Settings.Count == SettingsValidator.Rules.Length, "every setting is answered");
                }

                FormAnswer partial = ShowWith(folder, "partial", prepared);
                Checks.Expect(partial.Kind == FormAnswerKind.Applied && partial.Settings["show_second"] == "7" &&
                       partial.Settings["fontSize"] == "1000" && partial.Settings["room_name"] == "demo",
                       "settings the answer leaves out keep their prepared values");

                Checks.Expect(ShowWith(folder, "cancel", prepared).Kind == FormAnswerKind.Cancelled, "cancelled");

                // behaviour, what the problem must name
                string[][] failing =
                {
                    new[] { "failed", "no display" },
                    new[] { "crash", "exit code 3" },
                    new[] { "garbage", "not JSON" },
                    new[] { "wrong-shape", "\"settings\"" },
                    new[] { "unknown-answer", "maybe" },
                    new[] { "out-of-range", "fontSize" },
                    new[] { "number-value", "fontSize" },
                    new[] { "unknown-key", "colour" },
                };
                foreach (string[] row in failing)
                {
                    FormAnswer answer = ShowWith(folder, row[0], prepared);
                    Checks.Expect(answer.Kind == FormAnswerKind.Failed && Has(answer, row[1]),
                           row[0] + ": fails naming " + row[1] + ", got " + answer.Kind + ": " + answer.Problem);
                }

                // A second dialog while one is open.
                FormAnswer second = null;
                var other = new Thread(delegate()
                {
                    Thread.Sleep(300);
                    second = FormDialog.Show(folder, prepared);
                });
                other.Start();
                FormAnswer first = ShowWith(folder, "slow", prepared);
                other.Join();
                Checks.Expect(first.Kind == FormAnswerKind.Cancelled, "the first dialog answers");
                Checks.Expect(second != null && second.Kind == FormAnswerKind.Busy, "the second is refused while the first is open");

                MessagesGetThrough(folder, prepared);

                // WM_QUIT ends the wait, closes the dialog and is posted again.
                NativeMethods.PostQuitMessage(7);
                FormAnswer quit = ShowWith(folder, "until-closed", prepared);
                Checks.Expect(quit.Kind == FormAnswerKind.Cancelled && Has(quit, "quitting"), "WM_QUIT ends the wait");
                Msg msg;
                bool again = NativeMethods.PeekMessage(out msg, IntPtr.Zero, 0, 0, NativeMethods.PM_REMOVE) != 0;
                Checks.Expect(again && msg.message == NativeMethods.WM_QUIT && msg.wParam.ToInt64() == 7,
                       "WM_QUIT is posted again with its code");
            }
            finally
            {
                Directory.Delete(folder, true);
            }
            return Checks.Finish("form dialog launcher");
        }
    }
}

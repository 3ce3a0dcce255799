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
        static int failures;

        static void Expect(bool ok, string what)
        {
            if (ok) return;
            ++failures;
            Console.Error.WriteLine("FAILED: " + what);
        }

        static bool Has(FormAnswer answer, string text)
        {
            return answer.Problem != null && answer.Problem.IndexOf(text, StringComparison.Ordinal) >= 0;
        }

        static FormAnswer ShowWith(string folder, string behaviour, Dictionary<string, string> prepared)
        {
            Environment.SetEnvironmentVariable("QUENDO_FAKE_DIALOG", behaviour);
            return FormDialog.Show(folder, prepared);
        }

        [StructLayout(LayoutKind.Sequential)]
        struct Message
        {
            public IntPtr hwnd; public uint message; public UIntPtr wParam; public IntPtr lParam;
            public uint time; public int x; public int y;
        }

        [DllImport("user32.dll")]
        static extern bool PeekMessageW(out Message msg, IntPtr window, uint filterMin, uint filterMax, uint remove);

        [DllImport("user32.dll")]
        static extern void PostQuitMessage(int exitCode);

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
                Expect(missing.Kind == FormAnswerKind.Failed && Has(missing, FormDialog.ProgramName),
                       "a missing dialog fails, naming it: " + missing.Problem);

                File.Copy(fake, Path.Combine(folder, FormDialog.ProgramName));

                string path = Environment.GetEnvironmentVariable("PATH");
                Environment.SetEnvironmentVariable("PATH", "/nonexistent");
                FormAnswer noLauncher = ShowWith(folder, "cancel", prepared);
                Environment.SetEnvironmentVariable("PATH", path);
                if (!FormDialog.OnWindows)
                    Expect(noLauncher.Kind == FormAnswerKind.Failed && Has(noLauncher, "\"mono\""),
                           "no launcher fails, naming it: " + noLauncher.Problem);

                FormAnswer echo = ShowWith(folder, "echo", prepared);
                Expect(echo.Kind == FormAnswerKind.Applied, "an applied answer applies: " + echo.Problem);
                if (echo.Settings != null)
                {
                    Expect(echo.Settings["fontSize"] == "72", "the dialog's value is taken");
                    Expect(echo.Settings["no_thanks_string"] == "没有弹幕 ✓", "non-ASCII text travels both ways intact");
                    Expect(echo.Settings.Count == SettingsValidator.Rules.Length, "every setting is answered");
                }

                FormAnswer partial = ShowWith(folder, "partial", prepared);
                Expect(partial.Kind == FormAnswerKind.Applied && partial.Settings["show_second"] == "7" &&
                       partial.Settings["fontSize"] == "1000" && partial.Settings["room_name"] == "demo",
                       "settings the answer leaves out keep their prepared values");

                Expect(ShowWith(folder, "cancel", prepared).Kind == FormAnswerKind.Cancelled, "cancelled");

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
                    Expect(answer.Kind == FormAnswerKind.Failed && Has(answer, row[1]),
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
                Expect(first.Kind == FormAnswerKind.Cancelled, "the first dialog answers");
                Expect(second != null && second.Kind == FormAnswerKind.Busy, "the second is refused while the first is open");

                // WM_QUIT ends the wait, closes the dialog and is posted again.
                PostQuitMessage(7);
                FormAnswer quit = ShowWith(folder, "until-closed", prepared);
                Expect(quit.Kind == FormAnswerKind.Cancelled && Has(quit, "quitting"), "WM_QUIT ends the wait");
                Message msg;
                bool again = PeekMessageW(out msg, IntPtr.Zero, 0, 0, 1);
                Expect(again && msg.message == 0x0012 && msg.wParam.ToUInt64() == 7, "WM_QUIT is posted again with its code");
            }
            finally
            {
                Directory.Delete(folder, true);
            }
            if (failures == 0) Console.WriteLine("form dialog launcher: all cases pass");
            return failures == 0 ? 0 : 1;
        }
    }
}

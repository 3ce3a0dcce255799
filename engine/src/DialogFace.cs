// The dialog face of the settings form, as the engine runs it on
// "ShowForm:": the program QuendoForm.exe beside the engine's assembly,
// started directly on Windows and through Mono's launcher elsewhere. The
// settings go to it as one line of UTF-8 JSON on its standard input, its
// answer comes back as one line on its standard output; closing its input
// closes it.
//
// While the dialog is open the calling thread runs a modal loop: it takes
// and dispatches its messages, so the host's windows keep working, and a
// WM_QUIT ends the wait (the dialog is closed) and is posted again for the
// host's own loop to see.
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Text;
using System.Threading;

namespace Quendo
{
    internal enum FormAnswerKind { Applied, Cancelled, Failed, Busy }

    internal sealed class FormAnswer
    {
        public FormAnswerKind Kind;
        public Dictionary<string, string> Settings;  // every setting, when Applied
        public string Problem;                       // why, when Failed or Busy

        public static FormAnswer Of(FormAnswerKind kind, string problem)
        {
            return new FormAnswer { Kind = kind, Problem = problem };
        }
    }

    internal static class DialogFace
    {
        public const string ProgramName = "QuendoForm.exe";
        const int MaxAnswerBytes = 4 * 1024 * 1024;
        const int SliceMilliseconds = 10;
        const int CloseMilliseconds = 5000;

        static int open;

        static readonly UTF8Encoding Utf8 = new UTF8Encoding(false);

        public static bool OnWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        // The folder of the engine's own assembly; where the plug-in installs
        // it when the runtime does not tell.
        public static string EngineFolder
        {
            get
            {
                string location = typeof(DialogFace).Assembly.Location;
                if (!string.IsNullOrEmpty(location)) return Path.GetDirectoryName(Path.GetFullPath(location));
                return Path.Combine(Path.Combine(Environment.CurrentDirectory, "plugins"), "MiravoQuendo");
            }
        }

        // Shows the dialog from `folder` on `prepared` (every setting as text,
        // already in range) and waits for its answer. A second call while a
        // dialog is open answers Busy at once.
        public static FormAnswer Show(string folder, IDictionary<string, string> prepared)
        {
            if (Interlocked.CompareExchange(ref open, 1, 0) != 0)
                return FormAnswer.Of(FormAnswerKind.Busy, "a settings dialog is already open");
            try
            {
                return Run(folder, prepared);
            }
            finally
            {
                Interlocked.Exchange(ref open, 0);
            }
        }

        static FormAnswer Run(string folder, IDictionary<string, string> prepared)
        {
            string dialog = Path.Combine(folder, ProgramName);
            if (!File.Exists(dialog))
                return FormAnswer.Of(FormAnswerKind.Failed, "the settings dialog " + dialog + " is missing");

            var info = new ProcessStartInfo();
            if (OnWindows)
            {
                info.FileName = dialog;
            }
            else
            {
                string launcher = FindOnPath("mono");
                if (launcher == null)
                    return FormAnswer.Of(FormAnswerKind.Failed,
                                         "Mono's launcher \"mono\" is not on PATH, so the settings dialog cannot start");
                info.FileName = launcher;
                info.Arguments = "\"" + dialog + "\"";
                // The dialog is a plain Mono program: none of the host's
                // libraries (our graphics layer among them) may reach it.
                info.EnvironmentVariables.Remove("LD_PRELOAD");
                info.EnvironmentVariables.Remove("LD_LIBRARY_PATH");
            }
            info.WorkingDirectory = folder;
            info.UseShellExecute = false;
            info.RedirectStandardInput = true;
            info.RedirectStandardOutput = true;
            info.RedirectStandardError = false;

            Process process;
            try
            {
                process = Process.Start(info);
            }
            catch (Exception e)
            {
                return FormAnswer.Of(FormAnswerKind.Failed,
                                     "the settings dialog " + dialog + " could not start: " + e.Message);
            }
            if (process == null)
                return FormAnswer.Of(FormAnswerKind.Failed, "the settings dialog " + dialog + " could not start");

            using (process)
            {
                var answer = new AnswerReader(process.StandardOutput.BaseStream);
                try
                {
                    var request = new Dictionary<string, object>(StringComparer.Ordinal);
                    var settings = new Dictionary<string, object>(StringComparer.Ordinal);
                    foreach (KeyValuePair<string, string> pair in prepared) settings[pair.Key] = pair.Value;
                    request["settings"] = settings;
                    byte[] bytes = Utf8.GetBytes(Json.Write(request) + "\n");
                    Stream input = process.StandardInput.BaseStream;
                    input.Write(bytes, 0, bytes.Length);
                    input.Flush();
                }
                catch (IOException)
                {
                    // The dialog ended before it took its input; its answer
                    // (or the lack of one) tells what happened.
                }

                int quitCode;
                bool quit;
                try
                {
                    quit = ModalWait(answer.Done, out quitCode);
                }
                catch (Exception e)
                {
                    // No dialog outlives the wait that would take its answer.
                    CloseInput(process);
                    Kill(process);
                    return FormAnswer.Of(FormAnswerKind.Failed,
                                         "the wait for the settings dialog failed: " + e.Message);
                }
                CloseInput(process);
                if (quit)
                {
                    if (!process.WaitForExit(CloseMilliseconds)) Kill(process);
                    NativeMethods.PostQuitMessage(quitCode);
                    return FormAnswer.Of(FormAnswerKind.Cancelled,
                                         "the host is quitting; the settings dialog was closed");
                }
                if (!process.WaitForExit(CloseMilliseconds)) Kill(process);
                int exitCode = process.HasExited ? process.ExitCode : -1;
                return Read(answer, exitCode, prepared);
            }
        }

        static FormAnswer Read(AnswerReader answer, int exitCode, IDictionary<string, string> prepared)
        {
            Func<string, FormAnswer> failed = delegate(string why)
            {
                return FormAnswer.Of(FormAnswerKind.Failed, "the settings dialog " + why);
            };
            if (answer.TooLong) return failed("answered more than 4 MiB");
            string line = LastLine(answer.Text);
            if (line == null)
                return failed(exitCode == 0 ? "ended without an answer"
                                            : "ended without an answer (exit code " + exitCode + ")");
            object parsed;
            try { parsed = Json.Parse(line); }
            catch (FormatException e) { return failed("gave an answer that is not JSON: " + e.Message); }
            var top = parsed as Dictionary<string, object>;
            object kind;
            if (top == null || !top.TryGetValue("answer", out kind) || !(kind is string))
                return failed("gave an answer without \"answer\"");
            switch ((string)kind)
            {
                case "cancelled":
                    return FormAnswer.Of(FormAnswerKind.Cancelled, null);
                case "failed":
                {
                    object reason;
                    top.TryGetValue("reason", out reason);
                    return failed("failed: " + (reason as string ?? "no reason given"));
                }
                case "applied":
                    break;
                default:
                    return failed("gave the unknown answer \"" + (string)kind + "\"");
            }
            object inner;
            var chosen = top.TryGetValue("settings", out inner) ? inner as Dictionary<string, object> : null;
            if (chosen == null) return failed("applied without a \"settings\" object");
            var result = new Dictionary<string, string>(prepared, StringComparer.Ordinal);
            foreach (KeyValuePair<string, object> pair in chosen)
            {
                SettingRule rule = SettingsValidator.Find(pair.Key);
                if (rule == null) return failed("answered the unknown setting \"" + pair.Key + "\"");
                var text = pair.Value as string;
                if (text == null) return failed("answered \"" + pair.Key + "\" with a value that is not text");
                string stored;
                SettingProblem problem = SettingsValidator.CheckEntered(rule, text, out stored);
                if (problem != null) return failed("answered a value that does not fit: " + problem.LogText);
                result[rule.Key] = stored;
            }
            var applied = FormAnswer.Of(FormAnswerKind.Applied, null);
            applied.Settings = result;
            return applied;
        }

        static string LastLine(string text)
        {
            if (text == null) return null;
            string[] lines = text.Split('\n');
            for (int i = lines.Length - 1; i >= 0; --i)
            {
                string line = lines[i].Trim();
                if (line.Length > 0) return line;
            }
            return null;
        }

        static string FindOnPath(string name)
        {
            string path = Environment.GetEnvironmentVariable("PATH") ?? "";
            foreach (string dir in path.Split(Path.PathSeparator))
            {
                if (dir.Length == 0) continue;
                string candidate = Path.Combine(dir, name);
                if (File.Exists(candidate)) return candidate;
            }
            return null;
        }

        static void CloseInput(Process process)
        {
            try { process.StandardInput.BaseStream.Close(); }
            catch (IOException) { }
            catch (InvalidOperationException) { }
        }

        static void Kill(Process process)
        {
            try { process.Kill(); process.WaitForExit(CloseMilliseconds); }
            catch (InvalidOperationException) { }
            catch (System.ComponentModel.Win32Exception) { }
        }

        // Takes the calling thread's messages until `done` is set. Returns true
        // when a WM_QUIT ended the wait, with its exit code.
        static bool ModalWait(WaitHandle done, out int quitCode)
        {
            quitCode = 0;
            while (!done.WaitOne(0))
            {
                Msg msg;
                while (NativeMethods.PeekMessage(out msg, IntPtr.Zero, 0, 0, NativeMethods.PM_REMOVE) != 0)
                {
                    if (msg.message == NativeMethods.WM_QUIT)
                    {
                        quitCode = unchecked((int)msg.wParam.ToInt64());
                        return true;
                    }
                    NativeMethods.TranslateMessage(ref msg);
                    NativeMethods.DispatchMessage(ref msg);
                }
                done.WaitOne(SliceMilliseconds);
            }
            return false;
        }

        // Reads the dialog's standard output to its end on a thread of its own.
        sealed class AnswerReader
        {
            readonly ManualResetEvent done = new ManualResetEvent(false);
            readonly MemoryStream bytes = new MemoryStream();
            public bool TooLong;

            public AnswerReader(Stream output)
            {
                var thread = new Thread(delegate()
                {
                    var buffer = new byte[8192];
                    try
                    {
                        int n;
                        while ((n = output.Read(buffer, 0, buffer.Length)) > 0)
                        {
                            if (bytes.Length + n > MaxAnswerBytes) { TooLong = true; continue; }
                            bytes.Write(buffer, 0, n);
                        }
                    }
                    catch (Exception)
                    {
                        // An exception leaving this thread would end the host
                        // process; what was read is the answer.
                    }
                    finally
                    {
                        // The modal wait ends on this and nothing else.
                        done.Set();
                    }
                });
                thread.IsBackground = true;
                thread.Start();
            }

            public WaitHandle Done { get { return done; } }

            public string Text
            {
                get { return Utf8.GetString(bytes.GetBuffer(), 0, (int)bytes.Length); }
            }
        }
    }
}

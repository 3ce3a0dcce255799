// QuendoForm.exe: the engine's settings form as a window, in a process of
// its own. The engine writes one line of UTF-8 JSON to standard input,
//   {"settings": {"room_name": "demo", "fontSize": "56", ...}}
// and reads one line back from standard output:
//   {"answer": "applied", "settings": {every setting as text}}
//   {"answer": "cancelled"}
//   {"answer": "failed", "reason": "..."}
// When standard input closes while the dialog is open, the dialog closes
// as cancelled. Standard error carries the dialog's own log lines.
using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Text;
using System.Threading;
using System.Windows.Forms;

namespace Quendo.Form
{
    internal static class DialogProgram
    {
        const int MaxInputBytes = 4 * 1024 * 1024;

        static readonly UTF8Encoding Utf8 = new UTF8Encoding(false);

        [STAThread]
        static int Main()
        {
            Stream input = Console.OpenStandardInput();
            Stream output = Console.OpenStandardOutput();
            string line = ReadLine(input);
            Dictionary<string, string> settings;
            string problem = Settings(line, out settings);
            if (problem != null)
            {
                Console.Error.WriteLine("QuendoForm: " + problem);
                Answer(output, Failed(problem));
                return 2;
            }

            var clamped = new Dictionary<string, string>(StringComparer.Ordinal);
            Dictionary<string, string> prepared = SettingsValidator.Prepared(settings, clamped);
            foreach (string note in clamped.Values) Console.Error.WriteLine("QuendoForm: " + note);
            string folder = Path.GetDirectoryName(Assembly.GetExecutingAssembly().Location) ?? ".";

            try
            {
                return Run(output, input, prepared, clamped.Keys, folder);
            }
            catch (Exception e)
            {
                // No display, a broken toolkit: the engine hears why instead of a crash.
                Exception cause = e.InnerException ?? e;
                string why = "the dialog could not run: " + cause.Message.Split('\n')[0].Trim();
                Console.Error.WriteLine("QuendoForm: " + why);
                Answer(output, Failed(why));
                return 2;
            }
        }

        static int Run(Stream output, Stream input, Dictionary<string, string> prepared,
                       ICollection<string> clamped, string folder)
        {
            Application.EnableVisualStyles();
            Application.SetCompatibleTextRenderingDefault(false);
            using (var dialog = new DialogWindow(prepared, clamped, FontChoices.Families(folder)))
            {
                WatchInput(input, dialog);
                DialogResult result = DialogOwner.ShowDialog(dialog);
                var answer = new Dictionary<string, object>(StringComparer.Ordinal);
                if (result == DialogResult.OK && dialog.Chosen != null)
                {
                    answer["answer"] = "applied";
                    var chosen = new Dictionary<string, object>(StringComparer.Ordinal);
                    foreach (KeyValuePair<string, string> pair in dialog.Chosen) chosen[pair.Key] = pair.Value;
                    answer["settings"] = chosen;
                }
                else
                {
                    answer["answer"] = "cancelled";
                }
                Answer(output, answer);
            }
            return 0;
        }

        static Dictionary<string, object> Failed(string reason)
        {
            var answer = new Dictionary<string, object>(StringComparer.Ordinal);
            answer["answer"] = "failed";
            answer["reason"] = reason;
            return answer;
        }

        // The first line of input, read byte by byte so the rest of the
        // stream is left for the watcher.
        static string ReadLine(Stream input)
        {
            var bytes = new MemoryStream();
            while (bytes.Length <= MaxInputBytes)
            {
                int b;
                try { b = input.ReadByte(); }
                catch (IOException) { break; }
                if (b < 0 || b == '\n') break;
                bytes.WriteByte((byte)b);
            }
            if (bytes.Length > MaxInputBytes) return null;
            return Utf8.GetString(bytes.GetBuffer(), 0, (int)bytes.Length);
        }

        static string Settings(string line, out Dictionary<string, string> settings)
        {
            settings = null;
            if (line == null) return "the settings on standard input are larger than 4 MiB";
            if (line.Trim().Length == 0) return "no settings on standard input";
            object parsed;
            try { parsed = Json.Parse(line); }
            catch (FormatException e) { return "the settings on standard input are not JSON: " + e.Message; }
            var top = parsed as Dictionary<string, object>;
            object inner;
            if (top == null || !top.TryGetValue("settings", out inner) || !(inner is Dictionary<string, object>))
                return "standard input holds no {\"settings\": {...}} object";
            settings = new Dictionary<string, string>(StringComparer.Ordinal);
            foreach (KeyValuePair<string, object> pair in (Dictionary<string, object>)inner)
            {
                if (pair.Value is string) settings[pair.Key] = (string)pair.Value;
                else if (pair.Value is long) settings[pair.Key] = SettingsValidator.Dec((long)pair.Value);
                else return "the setting \"" + pair.Key + "\" is neither text nor a whole number";
            }
            return null;
        }

        static void WatchInput(Stream input, System.Windows.Forms.Form dialog)
        {
            var watcher = new Thread(delegate()
            {
                var buffer = new byte[4096];
                try
                {
                    while (input.Read(buffer, 0, buffer.Length) > 0) { }
                }
                catch (IOException)
                {
                }
                try
                {
                    while (!dialog.IsHandleCreated && !dialog.IsDisposed) Thread.Sleep(20);
                    if (!dialog.IsDisposed)
                        dialog.BeginInvoke((MethodInvoker)delegate { dialog.DialogResult = DialogResult.Cancel; });
                }
                catch (ObjectDisposedException)
                {
                }
                catch (InvalidOperationException)
                {
                }
            });
            watcher.IsBackground = true;
            watcher.Start();
        }

        static void Answer(Stream output, Dictionary<string, object> answer)
        {
            byte[] bytes = Utf8.GetBytes(Json.Write(answer) + "\n");
            try
            {
                output.Write(bytes, 0, bytes.Length);
                output.Flush();
            }
            catch (IOException e)
            {
                Console.Error.WriteLine("QuendoForm: the answer could not be written: " + e.Message);
            }
        }
    }
}

// Stands in for QuendoForm.exe in the launcher's tests: it reads the
// settings line and answers as QUENDO_FAKE_DIALOG says.
using System;
using System.Collections.Generic;
using System.IO;
using System.Text;
using System.Threading;

namespace Quendo.Tests
{
    internal static class FakeDialog
    {
        static int Main()
        {
            var utf8 = new UTF8Encoding(false);
            Stream input = Console.OpenStandardInput();
            var line = new MemoryStream();
            int b;
            while ((b = input.ReadByte()) >= 0 && b != '\n') line.WriteByte((byte)b);
            var request = (Dictionary<string, object>)Json.Parse(utf8.GetString(line.ToArray()));
            var settings = (Dictionary<string, object>)request["settings"];
            string answer;
            switch (Environment.GetEnvironmentVariable("QUENDO_FAKE_DIALOG"))
            {
                case "echo":
                    settings["fontSize"] = "72";
                    answer = Json.Write(new Dictionary<string, object> { { "answer", "applied" }, { "settings", settings } });
                    break;
                case "partial":
                    answer = "{\"answer\": \"applied\", \"settings\": {\"show_second\": \"7\"}}";
                    break;
                case "cancel": answer = "{\"answer\": \"cancelled\"}"; break;
                case "failed": answer = "{\"answer\": \"failed\", \"reason\": \"no display\"}"; break;
                case "crash": return 3;
                case "garbage": answer = "hello"; break;
                case "wrong-shape": answer = "{\"answer\": \"applied\", \"settings\": []}"; break;
                case "unknown-answer": answer = "{\"answer\": \"maybe\"}"; break;
                case "out-of-range": answer = "{\"answer\": \"applied\", \"settings\": {\"fontSize\": \"5000\"}}"; break;
                case "number-value": answer = "{\"answer\": \"applied\", \"settings\": {\"fontSize\": 72}}"; break;
                case "unknown-key": answer = "{\"answer\": \"applied\", \"settings\": {\"colour\": \"1\"}}"; break;
                case "slow":
                    // Says it is open (its working folder is the launcher's),
                    // so a test acts while it is, however slow the start.
                    File.WriteAllText("slow-dialog-started", "");
                    Thread.Sleep(1500);
                    answer = "{\"answer\": \"cancelled\"}";
                    break;
                case "until-closed":
                    while (input.ReadByte() >= 0) { }
                    return 0;
                default: return 4;
            }
            // Noise before the answer, as a toolkit's warnings would be.
            Console.Out.Write("a line of noise\n");
            Console.Out.Flush();
            byte[] bytes = utf8.GetBytes(answer + "\n");
            Stream output = Console.OpenStandardOutput();
            output.Write(bytes, 0, bytes.Length);
            output.Flush();
            return 0;
        }
    }
}

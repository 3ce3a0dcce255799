// The terminal face of the settings form: each setting with its current
// value; Enter keeps it, "q" (or the end of input) cancels, an answer that
// does not fit is asked again.
using System;
using System.IO;
using System.Text;

namespace Quendo
{
    static class TerminalFace
    {
        public static FormResult Ask(EngineSettings current, int currentUsingAscii)
        {
            TextReader input;
            TextWriter output;
            Open(out input, out output);
            return Ask(input, output, current, currentUsingAscii);
        }

        public static FormResult Ask(TextReader input, TextWriter output, EngineSettings current,
                                     int currentUsingAscii)
        {
            var result = new FormResult { Settings = current.Clone() };
            output.WriteLine("Danmu settings: Enter keeps a value, q cancels.");
            foreach (SettingField field in EngineSettings.Fields)
            {
                SettingField asked = field;
                if (!AskOne(input, output, field.Key, FormFaces.SettingText(result.Settings, field),
                            text => FormFaces.SetFromText(result.Settings, asked, text)))
                    return new FormResult { Outcome = FormResult.Cancelled };
            }
            if (!AskOne(input, output, FormFaces.UsingAsciiKey, TextRules.Decimal(currentUsingAscii),
                        text => FormFaces.SetUsingAscii(result, text)))
                return new FormResult { Outcome = FormResult.Cancelled };
            result.Outcome = FormResult.Applied;
            return result;
        }

        // False when the form is cancelled.
        static bool AskOne(TextReader input, TextWriter output, string name, string shown,
                           Func<string, string> apply)
        {
            while (true)
            {
                output.Write(name + " [" + shown + "]: ");
                output.Flush();
                string line = input.ReadLine();
                if (line == null || line == "q") return false;
                if (line.Length == 0) return true;
                string problem = apply(line);
                if (problem == null) return true;
                output.WriteLine("  " + problem);
            }
        }

        static void Open(out TextReader input, out TextWriter output)
        {
            PlatformID platform = Environment.OSVersion.Platform;
            if (platform == PlatformID.Unix || platform == PlatformID.MacOSX)
            {
                // The raw descriptors in UTF-8: the runtime's console driver
                // would take the terminal over.
                var utf8 = new UTF8Encoding(false);
                input = new StreamReader(Console.OpenStandardInput(), utf8);
                output = new StreamWriter(Console.OpenStandardOutput(), utf8) { AutoFlush = true };
                return;
            }
            input = Console.In;
            output = Console.Out;
        }
    }
}

// The form-file face of the settings form: a JSON object of setting names to
// text values (whole numbers are taken too), or {"cancel": true}.
using System;
using System.Collections.Generic;
using System.IO;
using System.Text;

namespace Quendo
{
    static class FileFace
    {
        const int MaxBytes = 1024 * 1024;

        // Unreadable, not JSON, not an object, a value that is not text (or
        // a whole number), or one that does not fit its setting: Failed. A
        // name the form does not know is skipped with a note.
        public static FormResult Apply(string path, EngineSettings current, Action<string> note)
        {
            string text;
            try
            {
                text = Read(path);
            }
            catch (Exception e)
            {
                return FormResult.Fail("cannot read the form file \"" + path + "\": " + e.Message);
            }
            if (text == null) return FormResult.Fail("the form file \"" + path + "\" is larger than 1 MiB");

            object parsed;
            try
            {
                parsed = Json.Parse(text);
            }
            catch (FormatException e)
            {
                return FormResult.Fail("the form file \"" + path + "\" is not JSON (" + e.Message + ")");
            }
            var answers = parsed as Dictionary<string, object>;
            if (answers == null)
                return FormResult.Fail("the form file \"" + path + "\" is not a JSON object of settings");

            object cancel;
            if (answers.TryGetValue("cancel", out cancel))
            {
                if (!(cancel is bool)) return FormResult.Fail("\"cancel\" in the form file takes true or false");
                if ((bool)cancel) return new FormResult { Outcome = FormResult.Cancelled };
            }
            var result = new FormResult { Settings = current.Clone() };
            foreach (KeyValuePair<string, object> answer in answers)
            {
                if (answer.Key == "cancel") continue;
                string value = answer.Value as string;
                if (value == null && answer.Value is long) value = TextRules.Decimal((long)answer.Value);
                if (value == null)
                    return FormResult.Fail("the value of \"" + answer.Key + "\" in the form file is not text");
                string problem;
                SettingField field = EngineSettings.Find(answer.Key);
                if (answer.Key == FormFaces.UsingAsciiKey)
                {
                    problem = FormFaces.SetUsingAscii(result, value);
                }
                else if (field != null)
                {
                    problem = FormFaces.SetFromText(result.Settings, field, value);
                }
                else
                {
                    note("the form has no setting \"" + TextRules.Clip(answer.Key, 64) + "\"; skipped");
                    continue;
                }
                if (problem != null) return FormResult.Fail("in the form file: " + problem);
            }
            result.Outcome = FormResult.Applied;
            return result;
        }

        // The file's text, or null when it is too large.
        static string Read(string path)
        {
            using (var stream = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite))
            {
                var buffer = new byte[MaxBytes + 1];
                int got = 0;
                while (got < buffer.Length)
                {
                    int n = stream.Read(buffer, got, buffer.Length - got);
                    if (n <= 0) break;
                    got += n;
                }
                if (got > MaxBytes) return null;
                int start = got >= 3 && buffer[0] == 0xEF && buffer[1] == 0xBB && buffer[2] == 0xBF ? 3 : 0;
                return new UTF8Encoding(false, false).GetString(buffer, start, got - start);
            }
        }
    }
}

// The settings form of "ShowForm:": what it returns, how an answer is
// checked against its setting, and which face asks. Here there are two
// faces: a form file a host names in QUENDO_FORM, and questions in a
// terminal; with neither the form is cancelled.
using System;

namespace Quendo
{
    sealed class FormResult
    {
        public const int Applied = 0;
        public const int Cancelled = 1;
        public const int Failed = 2;

        public int Outcome = Cancelled;
        public EngineSettings Settings;  // the chosen settings when Applied
        public int? UsingAscii;          // 0 or 1 when the form chose one
        public string Problem;           // why, when Failed (or Cancelled for no form)

        public static FormResult Fail(string why)
        {
            return new FormResult { Outcome = Failed, Problem = why };
        }
    }

    static class SettingsForm
    {
        // The form's own entry beside the settings: the text encoding, sent
        // to the plug-in as message 1029 (ANSI) or 1030 (UTF-16).
        public const string UsingAsciiKey = "usingASCII";
        const int MaxTextLength = 4096;

        public static FormResult Show(EngineSettings current, bool asciiMode, Action<string> note)
        {
            string formFile = Environment.GetEnvironmentVariable("QUENDO_FORM");
            if (!string.IsNullOrEmpty(formFile)) return FormFile.Apply(formFile, current, note);
            if (NativeMethods.InputIsTerminal()) return TerminalForm.Ask(current, asciiMode ? 1 : 0);
            return new FormResult { Outcome = FormResult.Cancelled, Problem = "no form file and no terminal" };
        }

        // Sets one setting from the text the user gave. Null, or why the
        // text does not fit the setting.
        public static string SetFromText(EngineSettings settings, SettingField field, string text)
        {
            switch (field.Kind)
            {
                case SettingKind.Text:
                    // The settings command separates its fields with "{|}":
                    // such a text would shift every field after it.
                    if (text.IndexOf("{|}", StringComparison.Ordinal) >= 0)
                        return field.Key + " may not hold \"{|}\"";
                    if (text.Length > MaxTextLength)
                        return field.Key + " is longer than " + MaxTextLength + " characters";
                    settings.Set(field, text);
                    return null;
                case SettingKind.Integer:
                {
                    int value;
                    if (!TextRules.TryParseInt32(text, out value))
                        return field.Key + " takes a whole number, not \"" + TextRules.Clip(text, 64) + "\"";
                    settings.Set(field, value);
                    return null;
                }
                default:
                {
                    int value;
                    if (!TextRules.TryParseColor(text, out value))
                        return field.Key + " takes a colour (#RRGGBB, #AARRGGBB, 0x... or a number), not \"" +
                               TextRules.Clip(text, 64) + "\"";
                    settings.Set(field, value);
                    return null;
                }
            }
        }

        public static string SetUsingAscii(FormResult result, string text)
        {
            int value;
            if (!TextRules.TryParseInt32(text, out value) || (value != 0 && value != 1))
                return "usingASCII takes 0 or 1";
            result.UsingAscii = value;
            return null;
        }

        // The current value of a setting as the form shows it.
        public static string SettingText(EngineSettings settings, SettingField field)
        {
            switch (field.Kind)
            {
                case SettingKind.Text: return settings.Text(field);
                case SettingKind.Integer: return TextRules.Decimal(settings.Integer(field));
                default: return "#" + ((uint)settings.Integer(field)).ToString("X8");
            }
        }
    }
}

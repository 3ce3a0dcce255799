// The settings form of "ShowForm:": what it returns, how an answer is
// checked against its setting, and which face asks: a form file a host
// names in QUENDO_FORM; else the dialog when there is a desktop (always on
// Windows, DISPLAY elsewhere); else questions when standard input is a
// terminal; else the form is cancelled. Every face starts from the
// settings brought into their ranges and checks answers with the one
// validator the dialog uses too.
using System;
using System.Collections.Generic;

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

    static class FormFaces
    {
        // The form's own entry beside the settings: the text encoding, sent
        // to the plug-in as message 1029 (ANSI) or 1030 (UTF-16).
        public const string UsingAsciiKey = SettingsValidator.UsingAsciiKey;

        public static FormResult Show(EngineSettings current, bool asciiMode, Action<string> note)
        {
            // A value already outside its range goes back clamped unless the
            // form changes it; the log says so once, when it is written.
            var clamps = new Dictionary<string, string>(StringComparer.Ordinal);
            Dictionary<string, string> start = SettingsValidator.Prepared(Texts(current, asciiMode), clamps);
            EngineSettings clamped = FromTexts(start, current);
            FormResult result = Ask(clamped, start, asciiMode, note);
            if (result.Outcome == FormResult.Applied)
            {
                Dictionary<string, string> chosen = Texts(result.Settings, asciiMode);
                foreach (KeyValuePair<string, string> clamp in clamps)
                {
                    string value;
                    if (chosen.TryGetValue(clamp.Key, out value) && value == start[clamp.Key]) note(clamp.Value);
                }
            }
            return result;
        }

        static FormResult Ask(EngineSettings start, Dictionary<string, string> startTexts, bool asciiMode,
                              Action<string> note)
        {
            string formFile = Environment.GetEnvironmentVariable("QUENDO_FORM");
            if (!string.IsNullOrEmpty(formFile)) return FileFace.Apply(formFile, start, note);
            if (HasDesktop()) return AskInDialog(start, startTexts);
            if (NativeMethods.InputIsTerminal()) return TerminalFace.Ask(start, asciiMode ? 1 : 0);
            return new FormResult { Outcome = FormResult.Cancelled,
                                    Problem = "no form file, no desktop and no terminal" };
        }

        static bool HasDesktop()
        {
            return DialogFace.OnWindows || !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("DISPLAY"));
        }

        static FormResult AskInDialog(EngineSettings start, Dictionary<string, string> startTexts)
        {
            FormAnswer answer = DialogFace.Show(DialogFace.EngineFolder, startTexts);
            switch (answer.Kind)
            {
                case FormAnswerKind.Applied:
                {
                    var result = new FormResult { Outcome = FormResult.Applied };
                    result.Settings = FromTexts(answer.Settings, start);
                    string ascii;
                    if (answer.Settings.TryGetValue(UsingAsciiKey, out ascii)) result.UsingAscii = ascii == "1" ? 1 : 0;
                    return result;
                }
                case FormAnswerKind.Failed:
                    return FormResult.Fail(answer.Problem);
                default:
                    // Busy too: a failure would tell the user the plug-in's files are damaged.
                    return new FormResult { Outcome = FormResult.Cancelled, Problem = answer.Problem };
            }
        }

        // Every setting and the text mode as the validator and the dialog take them.
        static Dictionary<string, string> Texts(EngineSettings settings, bool asciiMode)
        {
            var texts = new Dictionary<string, string>(StringComparer.Ordinal);
            foreach (SettingField field in EngineSettings.Fields)
                texts[field.Key] = field.Kind == SettingKind.Text ? settings.Text(field)
                                                                  : TextRules.Decimal(settings.Integer(field));
            texts[UsingAsciiKey] = asciiMode ? "1" : "0";
            return texts;
        }

        // `basis` with every setting `texts` holds in its checked form.
        static EngineSettings FromTexts(Dictionary<string, string> texts, EngineSettings basis)
        {
            EngineSettings settings = basis.Clone();
            foreach (SettingField field in EngineSettings.Fields)
            {
                string text;
                if (!texts.TryGetValue(field.Key, out text) || text == null) continue;
                int number;
                if (field.Kind == SettingKind.Text) settings.Set(field, text);
                else if (TextRules.TryParseInt32(text, out number)) settings.Set(field, number);
            }
            return settings;
        }

        // Sets one setting from the text the user gave. Null, or why the
        // text does not fit the setting.
        public static string SetFromText(EngineSettings settings, SettingField field, string text)
        {
            string stored;
            SettingProblem problem = SettingsValidator.CheckEntered(SettingsValidator.Find(field.Key), text, out stored);
            if (problem != null) return problem.LogText;
            if (field.Kind == SettingKind.Text) settings.Set(field, stored);
            else settings.Set(field, int.Parse(stored, System.Globalization.CultureInfo.InvariantCulture));
            return null;
        }

        public static string SetUsingAscii(FormResult result, string text)
        {
            string stored;
            SettingProblem problem = SettingsValidator.CheckEntered(SettingsValidator.Find(UsingAsciiKey), text, out stored);
            if (problem != null) return "usingASCII takes 0 or 1";
            result.UsingAscii = stored == "1" ? 1 : 0;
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

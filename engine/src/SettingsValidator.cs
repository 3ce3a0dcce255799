// What a source's settings may hold, checked the same way whichever form
// answered: the dialog, a form file or the terminal. Compiled into the
// engine and into the dialog program, so both refuse and clamp alike. The
// rules' kinds, defaults and ranges come from the settings table
// (plugin/config/settings_table.txt, made into SettingsTable.cs by the
// build); what a room name may be is the code below.
//
// A value the user entered is checked (CheckEntered): outside its range,
// not a number, a room name the engine cannot open, or a text holding the
// settings command's separator is refused. A value that only travels back
// from the settings unchanged (WrittenBack) is brought into its range
// instead, so no form ever writes a value the renderer cannot afford.
using System;
using System.Collections.Generic;
using System.Globalization;

namespace Quendo
{
    internal enum RuleKind { Text, Integer, Flag, Color }

    internal sealed class SettingRule
    {
        public readonly string Key;
        public readonly RuleKind Kind;
        public readonly int PayloadField;  // its field in the "Set:" payload, 0 for none
        public readonly long Min;
        public readonly long Max;
        public readonly string Default;    // as the settings keep it: numbers in decimal
        public readonly bool IsRoomName;

        public SettingRule(string key, RuleKind kind, int payloadField, string byDefault, long min, long max)
        {
            Key = key; Kind = kind; PayloadField = payloadField; Default = byDefault; Min = min; Max = max;
            IsRoomName = key == SettingsValidator.RoomNameKey;
        }

        public bool HasRange { get { return Min != int.MinValue || Max != int.MaxValue; } }
    }

    internal sealed class SettingProblem
    {
        public readonly string Key;
        public readonly string LogText;   // English, for the engine's log
        public readonly string UserText;  // Chinese, shown beside the field

        public SettingProblem(string key, string logText, string userText)
        {
            Key = key; LogText = logText; UserText = userText;
        }
    }

    internal static class SettingsValidator
    {
        public const int MaxTextLength = 4096;
        public const string Separator = "{|}";
        // The plug-in takes exactly 1 as ANSI and anything else as UTF-16.
        public const string UsingAsciiKey = "usingASCII";
        public const string RoomNameKey = "room_name";

        // The settings of the settings command in the order of its payload,
        // then the text mode, which only a form sets. "RandomModeType" values
        // other than 0 and 1 mean 0 to the engine; they are kept.
        public static readonly SettingRule[] Rules = SettingsTable.Rules;

        public static SettingRule Find(string key)
        {
            foreach (SettingRule rule in Rules)
                if (string.Equals(rule.Key, key, StringComparison.Ordinal)) return rule;
            return null;
        }

        public static string Dec(long value) { return value.ToString(CultureInfo.InvariantCulture); }

        // A whole number in decimal, with an optional sign and surrounding spaces.
        public static bool TryParseWhole(string text, out long value)
        {
            value = 0;
            if (text == null) return false;
            string t = text.Trim();
            if (t.Length == 0 || t.Length > 24) return false;
            return long.TryParse(t, NumberStyles.AllowLeadingSign, CultureInfo.InvariantCulture, out value);
        }

        // #RRGGBB (opaque), #AARRGGBB, 0x and up to 8 hex digits, or a decimal
        // number that fits 32 bits, signed or not: the engine's own reading.
        public static bool TryParseColor(string text, out int value)
        {
            return TextRules.TryParseColor(text == null ? null : text.Trim(), out value);
        }

        // The colour as the dialog shows it: #RRGGBB when opaque, else #AARRGGBB.
        public static string ColorText(int value)
        {
            uint bits = unchecked((uint)value);
            if ((bits >> 24) == 0xFF) return "#" + (bits & 0xFFFFFF).ToString("X6", CultureInfo.InvariantCulture);
            return "#" + bits.ToString("X8", CultureInfo.InvariantCulture);
        }

        static string RangeText(SettingRule rule)
        {
            return Dec(rule.Min) + "-" + Dec(rule.Max);
        }

        // Checks a value the user entered for `rule`. On success returns null
        // and gives the value as the settings keep it: texts as entered, numbers
        // and colours in decimal.
        public static SettingProblem CheckEntered(SettingRule rule, string text, out string stored)
        {
            stored = null;
            if (text == null) text = "";
            switch (rule.Kind)
            {
                case RuleKind.Text:
                    if (text.IndexOf(Separator, StringComparison.Ordinal) >= 0)
                        return new SettingProblem(rule.Key, rule.Key + " may not hold \"{|}\"", "不能包含 {|}");
                    if (text.Length > MaxTextLength)
                        return new SettingProblem(rule.Key,
                            rule.Key + " is longer than " + MaxTextLength + " characters",
                            "不能超过 " + MaxTextLength + " 个字符");
                    if (rule.IsRoomName && RoomName.IsNetworkName(text))
                    {
                        string why;
                        if (NetworkRoomName.Parse(text, out why) == null)
                            return new SettingProblem(rule.Key, rule.Key + ": " + why,
                                                      NetworkRoomName.IsLiveRoomName(text)
                                                      ? "写法：bilibili:房间号 或 douyu:房间号（直播间地址里的数字）"
                                                      : "写法：irc://主机[:端口]/#频道、ircs://主机[:端口]/#频道 或 twitch:频道" +
                                                        "（不含空格、逗号和控制字符）");
                    }
                    else if (rule.IsRoomName && text.Length > 0)
                    {
                        // The engine's own rule, so every name the form takes names a room.
                        string why = RoomName.Problem(text);
                        if (why != null)
                            return new SettingProblem(rule.Key, rule.Key + ": " + why,
                                                      why.EndsWith("device name", StringComparison.Ordinal)
                                                      ? "这是设备名，不能用作直播间名"
                                                      : "只能用英文字母、数字、- 或 _（1 到 64 个）");
                    }
                    stored = text;
                    return null;
                case RuleKind.Color:
                {
                    int colour;
                    if (!TryParseColor(text, out colour))
                        return new SettingProblem(rule.Key,
                            rule.Key + " takes a colour (#RRGGBB, #AARRGGBB, 0x... or a number), not \"" + text + "\"",
                            "请输入颜色，例如 #FF9000");
                    stored = Dec(colour);
                    return null;
                }
                default:
                {
                    long number;
                    if (!TryParseWhole(text, out number))
                        return new SettingProblem(rule.Key,
                            rule.Key + " takes a whole number, not \"" + text + "\"",
                            rule.HasRange ? "请输入 " + Dec(rule.Min) + " 到 " + Dec(rule.Max) + " 之间的整数"
                                          : "请输入整数");
                    if (number < rule.Min || number > rule.Max)
                        return new SettingProblem(rule.Key,
                            rule.Key + " " + Dec(number) + " is outside " + RangeText(rule),
                            rule.HasRange ? "请输入 " + Dec(rule.Min) + " 到 " + Dec(rule.Max) + " 之间的整数"
                                          : "数值超出范围");
                    stored = Dec(number);
                    return null;
                }
            }
        }

        // The value to write back for a setting the form left alone. A number
        // outside its range is clamped into it and `note` says so (for the log);
        // a text mode other than 1 is 0, as the plug-in reads it. Anything that
        // cannot be read as its kind becomes the default.
        public static string WrittenBack(SettingRule rule, string current, out string note)
        {
            note = null;
            if (current == null) return rule.Default;
            switch (rule.Kind)
            {
                case RuleKind.Text:
                    return current;
                case RuleKind.Color:
                {
                    int colour;
                    if (TryParseColor(current, out colour)) return Dec(colour);
                    note = rule.Key + " \"" + current + "\" is not a colour; written back as " + rule.Default;
                    return rule.Default;
                }
                default:
                {
                    long number;
                    if (!TryParseWhole(current, out number))
                    {
                        note = rule.Key + " \"" + current + "\" is not a number; written back as " + rule.Default;
                        return rule.Default;
                    }
                    if (rule.Key == UsingAsciiKey)
                    {
                        if (number == 1 || number == 0) return Dec(number);
                        note = rule.Key + " " + Dec(number) + " means UTF-16; written back as 0";
                        return "0";
                    }
                    long clamped = Math.Min(Math.Max(number, rule.Min), rule.Max);
                    if (clamped != number)
                        note = rule.Key + " " + Dec(number) + " is outside " + RangeText(rule) +
                               "; written back as " + Dec(clamped);
                    return Dec(clamped);
                }
            }
        }

        // The settings a form starts from: every rule's value brought into
        // shape by WrittenBack, with a note for each value it changed, by key.
        public static Dictionary<string, string> Prepared(IDictionary<string, string> current,
                                                          IDictionary<string, string> notes)
        {
            var prepared = new Dictionary<string, string>(StringComparer.Ordinal);
            foreach (SettingRule rule in Rules)
            {
                string value;
                if (current == null || !current.TryGetValue(rule.Key, out value)) value = null;
                string note;
                prepared[rule.Key] = WrittenBack(rule, value, out note);
                if (note != null && notes != null) notes[rule.Key] = note;
            }
            return prepared;
        }
    }
}

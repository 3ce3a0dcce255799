// The shared validator as a table: what a user may enter for each kind of
// setting, and what a value left alone is written back as.
using System;
using System.Collections.Generic;

namespace Quendo.Tests
{
    internal static class SettingsValidatorTests
    {
        // key, entered text, the stored value (null: refused)
        static readonly string[][] Entered =
        {
            new[] { "room_name", "demo", "demo" },
            new[] { "room_name", "a-b_C9", "a-b_C9" },
            new[] { "room_name", "", "" },
            new[] { "room_name", new string('r', 64), new string('r', 64) },
            new[] { "room_name", new string('r', 65), null },
            new[] { "room_name", "直播间", null },
            new[] { "room_name", "a/b", null },
            new[] { "room_name", "../x", null },
            new[] { "room_name", "a b", null },
            new[] { "room_name", "CON", null },
            new[] { "room_name", "irc://localhost/#chan", "irc://localhost/#chan" },
            new[] { "room_name", "irc://irc.example.org:6668/#频道", "irc://irc.example.org:6668/#频道" },
            new[] { "room_name", "ircs://127.0.0.1:65535/&local", "ircs://127.0.0.1:65535/&local" },
            new[] { "room_name", "IRCS://Host-1.example/#a", "IRCS://Host-1.example/#a" },
            new[] { "room_name", "twitch:Some_Streamer", "twitch:Some_Streamer" },
            new[] { "room_name", "twitch:#name", "twitch:#name" },
            new[] { "room_name", "irc://localhost", null },
            new[] { "room_name", "irc:///#chan", null },
            new[] { "room_name", "irc://localhost/chan", null },
            new[] { "room_name", "irc://localhost/#", null },
            new[] { "room_name", "irc://localhost/#a b", null },
            new[] { "room_name", "irc://localhost/#a,#b", null },
            new[] { "room_name", "irc://localhost/#a:b", null },
            new[] { "room_name", "irc://localhost/#a\u0007", null },
            new[] { "room_name", "irc://localhost/#a\u0000", null },
            new[] { "room_name", "irc://local host/#a", null },
            new[] { "room_name", "irc://-host/#a", null },
            new[] { "room_name", "irc://host_name/#a", null },
            new[] { "room_name", "irc://300.1.1.1/#a", null },
            new[] { "room_name", "irc://1.2.3/#a", null },
            new[] { "room_name", "irc://[::1]/#a", null },
            new[] { "room_name", "irc://localhost:0/#a", null },
            new[] { "room_name", "irc://localhost:65536/#a", null },
            new[] { "room_name", "irc://localhost:/#a", null },
            new[] { "room_name", "irc://localhost:66a/#a", null },
            new[] { "room_name", "irc://localhost/#" + new string('c', 49), "irc://localhost/#" + new string('c', 49) },
            new[] { "room_name", "irc://localhost/#" + new string('c', 50), null },
            new[] { "room_name", "twitch:", null },
            new[] { "room_name", "twitch:bad-name", null },
            new[] { "room_name", "twitch:" + new string('n', 26), null },
            new[] { "room_name", "irc:localhost/#a", null },
            new[] { "thanks_string", "$user$:$content$", "$user$:$content$" },
            new[] { "thanks_string", "a{|}b", null },
            new[] { "no_thanks_string", "{|}", null },
            new[] { "save_folder", "记录/下", "记录/下" },
            new[] { "font", "Not Installed Anywhere", "Not Installed Anywhere" },
            new[] { "font", "x{|}", null },
            new[] { "fontSize", "1", "1" },
            new[] { "fontSize", "1000", "1000" },
            new[] { "fontSize", "0", null },
            new[] { "fontSize", "1001", null },
            new[] { "fontSize", "2147483647", null },
            new[] { "fontSize", "99999999999999999999999", null },
            new[] { "fontSize", " 56 ", "56" },
            new[] { "fontSize", "5.5", null },
            new[] { "fontSize", "abc", null },
            new[] { "fontSize", "", null },
            new[] { "outlineSize", "0", "0" },
            new[] { "outlineSize", "100", "100" },
            new[] { "outlineSize", "101", null },
            new[] { "outlineSize", "-1", null },
            new[] { "textOpacity", "100", "100" },
            new[] { "textOpacity", "101", null },
            new[] { "backgroundOpacity", "-1", null },
            new[] { "outlineOpacity", "0", "0" },
            new[] { "show_second", "1", "1" },
            new[] { "show_second", "86400", "86400" },
            new[] { "show_second", "0", null },
            new[] { "show_second", "86401", null },
            new[] { "keep_danmu", "0", "0" },
            new[] { "keep_danmu", "86401", null },
            new[] { "show_size", "1000000", "1000000" },
            new[] { "show_size", "1000001", null },
            new[] { "show_size", "-1", null },
            new[] { "RandomModeType", "7", "7" },
            new[] { "RandomModeType", "2147483648", null },
            new[] { "bold", "1", "1" },
            new[] { "outline", "2", "2" },
            new[] { "usingASCII", "1", "1" },
            new[] { "usingASCII", "2", null },
            new[] { "color", "#FF9000", "-28672" },
            new[] { "color", "#80FF9000", "-2130735104" },
            new[] { "color", "0xFF000000", "-16777216" },
            new[] { "color", "4294967295", "-1" },
            new[] { "color", "-8355712", "-8355712" },
            new[] { "color", "#FF90", null },
            new[] { "color", "4294967296", null },
            new[] { "color", "red", null },
        };

        // key, stored value, written back as, whether a note says so
        static readonly string[][] WrittenBack =
        {
            new[] { "fontSize", "2147483647", "1000", "note" },
            new[] { "fontSize", "-5", "1", "note" },
            new[] { "fontSize", "56", "56", "" },
            new[] { "outlineSize", "5000", "100", "note" },
            new[] { "backgroundOpacity", "250", "100", "note" },
            new[] { "show_second", "0", "1", "note" },
            new[] { "show_size", "-3", "0", "note" },
            new[] { "keep_danmu", "999999", "86400", "note" },
            new[] { "fontSize", "huge", "56", "note" },
            new[] { "usingASCII", "2", "0", "note" },
            new[] { "usingASCII", "1", "1", "" },
            new[] { "color", "#FF9000", "-28672", "" },
            new[] { "room_name", "直播间", "直播间", "" },
            new[] { "RandomModeType", "9", "9", "" },
            new[] { "bold", "3", "3", "" },
        };

        static int Main()
        {
            foreach (string[] row in Entered)
            {
                SettingRule rule = SettingsValidator.Find(row[0]);
                Checks.Expect(rule != null, "a rule for " + row[0]);
                if (rule == null) continue;
                string stored;
                SettingProblem problem = SettingsValidator.CheckEntered(rule, row[1], out stored);
                string what = row[0] + " entered as \"" + row[1] + "\"";
                if (row[2] == null)
                {
                    Checks.Expect(problem != null, what + " is refused");
                    if (problem != null)
                    {
                        Checks.Expect(problem.Key == row[0], what + ": the problem names its key");
                        Checks.Expect(problem.LogText.StartsWith(row[0], StringComparison.Ordinal), what + ": the log text names the key");
                        Checks.Expect(problem.UserText.Length > 0, what + ": there is a message for the user");
                    }
                }
                else
                {
                    Checks.Expect(problem == null, what + " is taken" + (problem != null ? " (" + problem.LogText + ")" : ""));
                    Checks.Expect(stored == row[2], what + " is stored as " + row[2] + ", got " + stored);
                }
            }

            foreach (string[] row in WrittenBack)
            {
                SettingRule rule = SettingsValidator.Find(row[0]);
                string note;
                string back = SettingsValidator.WrittenBack(rule, row[1], out note);
                string what = row[0] + " " + row[1] + " written back";
                Checks.Expect(back == row[2], what + " as " + row[2] + ", got " + back);
                Checks.Expect((note != null) == (row[3] == "note"), what + (row[3] == "note" ? " with a note" : " without a note"));
            }

            // Every value a form may start from passes as entered: what the
            // dialog shows unchanged is accepted unchanged.
            var odd = new Dictionary<string, string>();
            foreach (SettingRule rule in SettingsValidator.Rules) odd[rule.Key] = "2147483647";
            odd["room_name"] = "demo";
            var notes = new Dictionary<string, string>();
            Dictionary<string, string> prepared = SettingsValidator.Prepared(odd, notes);
            Checks.Expect(prepared.Count == 27, "27 settings prepared, got " + prepared.Count);
            foreach (SettingRule rule in SettingsValidator.Rules)
            {
                string stored;
                SettingProblem problem = SettingsValidator.CheckEntered(rule, prepared[rule.Key], out stored);
                Checks.Expect(problem == null, rule.Key + " as prepared (" + prepared[rule.Key] + ") passes");
                Checks.Expect(notes.ContainsKey(rule.Key) == (rule.HasRange && rule.Kind == RuleKind.Integer) ||
                       rule.Key == SettingsValidator.UsingAsciiKey,
                       rule.Key + ": a note exactly when it was clamped");
            }
            Checks.Expect(SettingsValidator.Prepared(null, null)["fontSize"] == "56", "a missing setting starts as its default");

            return Checks.Finish("settings validator");
        }
    }
}

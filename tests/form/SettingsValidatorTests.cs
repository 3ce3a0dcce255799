// The shared validator as tables: what a user may enter for each kind of
// setting, and what a value left alone is written back as.
using System;
using System.Collections.Generic;
using NUnit.Framework;

namespace Quendo.Tests
{
    [TestFixture]
    public class SettingsValidatorTests
    {
        static SettingRule RuleOf(string key)
        {
            SettingRule rule = SettingsValidator.Find(key);
            Assert.IsNotNull(rule, "a rule for " + key);
            return rule;
        }

        // key, entered text, the value the settings keep
        [TestCase("room_name", "demo", "demo")]
        [TestCase("room_name", "a-b_C9", "a-b_C9")]
        [TestCase("room_name", "", "")]
        [TestCase("room_name", "irc://localhost/#chan", "irc://localhost/#chan")]
        [TestCase("room_name", "irc://irc.example.org:6668/#频道", "irc://irc.example.org:6668/#频道")]
        [TestCase("room_name", "ircs://127.0.0.1:65535/&local", "ircs://127.0.0.1:65535/&local")]
        [TestCase("room_name", "IRCS://Host-1.example/#a", "IRCS://Host-1.example/#a")]
        [TestCase("room_name", "twitch:Some_Streamer", "twitch:Some_Streamer")]
        [TestCase("room_name", "twitch:#name", "twitch:#name")]
        [TestCase("thanks_string", "$user$:$content$", "$user$:$content$")]
        [TestCase("save_folder", "记录/下", "记录/下")]
        [TestCase("font", "Not Installed Anywhere", "Not Installed Anywhere")]
        [TestCase("fontSize", "1", "1")]
        [TestCase("fontSize", "1000", "1000")]
        [TestCase("fontSize", " 56 ", "56")]
        [TestCase("outlineSize", "0", "0")]
        [TestCase("outlineSize", "100", "100")]
        [TestCase("textOpacity", "100", "100")]
        [TestCase("outlineOpacity", "0", "0")]
        [TestCase("show_second", "1", "1")]
        [TestCase("show_second", "86400", "86400")]
        [TestCase("keep_danmu", "0", "0")]
        [TestCase("show_size", "1000000", "1000000")]
        [TestCase("RandomModeType", "7", "7")]
        [TestCase("bold", "1", "1")]
        [TestCase("outline", "2", "2")]
        [TestCase("usingASCII", "1", "1")]
        [TestCase("color", "#FF9000", "-28672")]
        [TestCase("color", "#80FF9000", "-2130735104")]
        [TestCase("color", "0xFF000000", "-16777216")]
        [TestCase("color", "4294967295", "-1")]
        [TestCase("color", "-8355712", "-8355712")]
        [TestCaseSource("LongTakenTexts")]
        public void EnteredValueIsTaken(string key, string entered, string expected)
        {
            string stored;
            SettingProblem problem = SettingsValidator.CheckEntered(RuleOf(key), entered, out stored);
            Assert.IsNull(problem, key + " entered as \"" + entered + "\" is refused: " +
                                   (problem != null ? problem.LogText : ""));
            Assert.AreEqual(expected, stored, key + " entered as \"" + entered + "\"");
        }

        static IEnumerable<TestCaseData> LongTakenTexts()
        {
            yield return new TestCaseData("room_name", new string('r', 64), new string('r', 64));
            string longest = "irc://localhost/#" + new string('c', 49);
            yield return new TestCaseData("room_name", longest, longest);
        }

        // key, entered text
        [TestCase("room_name", "直播间")]
        [TestCase("room_name", "a/b")]
        [TestCase("room_name", "../x")]
        [TestCase("room_name", "a b")]
        [TestCase("room_name", "CON")]
        [TestCase("room_name", "irc://localhost")]
        [TestCase("room_name", "irc:///#chan")]
        [TestCase("room_name", "irc://localhost/chan")]
        [TestCase("room_name", "irc://localhost/#")]
        [TestCase("room_name", "irc://localhost/#a b")]
        [TestCase("room_name", "irc://localhost/#a,#b")]
        [TestCase("room_name", "irc://localhost/#a:b")]
        [TestCase("room_name", "irc://localhost/#a\u0007")]
        [TestCase("room_name", "irc://localhost/#a\u0000")]
        [TestCase("room_name", "irc://local host/#a")]
        [TestCase("room_name", "irc://-host/#a")]
        [TestCase("room_name", "irc://host_name/#a")]
        [TestCase("room_name", "irc://300.1.1.1/#a")]
        [TestCase("room_name", "irc://1.2.3/#a")]
        [TestCase("room_name", "irc://[::1]/#a")]
        [TestCase("room_name", "irc://localhost:0/#a")]
        [TestCase("room_name", "irc://localhost:65536/#a")]
        [TestCase("room_name", "irc://localhost:/#a")]
        [TestCase("room_name", "irc://localhost:66a/#a")]
        [TestCase("room_name", "twitch:")]
        [TestCase("room_name", "twitch:bad-name")]
        [TestCase("room_name", "irc:localhost/#a")]
        [TestCase("thanks_string", "a{|}b")]
        [TestCase("no_thanks_string", "{|}")]
        [TestCase("font", "x{|}")]
        [TestCase("fontSize", "0")]
        [TestCase("fontSize", "1001")]
        [TestCase("fontSize", "2147483647")]
        [TestCase("fontSize", "99999999999999999999999")]
        [TestCase("fontSize", "5.5")]
        [TestCase("fontSize", "abc")]
        [TestCase("fontSize", "")]
        [TestCase("outlineSize", "101")]
        [TestCase("outlineSize", "-1")]
        [TestCase("textOpacity", "101")]
        [TestCase("backgroundOpacity", "-1")]
        [TestCase("show_second", "0")]
        [TestCase("show_second", "86401")]
        [TestCase("keep_danmu", "86401")]
        [TestCase("show_size", "1000001")]
        [TestCase("show_size", "-1")]
        [TestCase("RandomModeType", "2147483648")]
        [TestCase("usingASCII", "2")]
        [TestCase("color", "#FF90")]
        [TestCase("color", "4294967296")]
        [TestCase("color", "red")]
        [TestCaseSource("LongRefusedTexts")]
        public void EnteredValueIsRefused(string key, string entered)
        {
            string stored;
            SettingProblem problem = SettingsValidator.CheckEntered(RuleOf(key), entered, out stored);
            string what = key + " entered as \"" + entered + "\"";
            Assert.IsNotNull(problem, what + " is taken as \"" + stored + "\"");
            Assert.AreEqual(key, problem.Key, what + ": the problem names its key");
            StringAssert.StartsWith(key, problem.LogText, what + ": the log text names the key");
            Assert.IsNotEmpty(problem.UserText, what + ": there is a message for the user");
        }

        static IEnumerable<TestCaseData> LongRefusedTexts()
        {
            yield return new TestCaseData("room_name", new string('r', 65));
            yield return new TestCaseData("room_name", "irc://localhost/#" + new string('c', 50));
            yield return new TestCaseData("room_name", "twitch:" + new string('n', 26));
        }

        // key, stored value, written back as, whether a note says so
        [TestCase("fontSize", "2147483647", "1000", true)]
        [TestCase("fontSize", "-5", "1", true)]
        [TestCase("fontSize", "56", "56", false)]
        [TestCase("outlineSize", "5000", "100", true)]
        [TestCase("backgroundOpacity", "250", "100", true)]
        [TestCase("show_second", "0", "1", true)]
        [TestCase("show_size", "-3", "0", true)]
        [TestCase("keep_danmu", "999999", "86400", true)]
        [TestCase("fontSize", "huge", "56", true)]
        [TestCase("usingASCII", "2", "0", true)]
        [TestCase("usingASCII", "1", "1", false)]
        [TestCase("color", "#FF9000", "-28672", false)]
        [TestCase("room_name", "直播间", "直播间", false)]
        [TestCase("RandomModeType", "9", "9", false)]
        [TestCase("bold", "3", "3", false)]
        public void ValueLeftAloneIsWrittenBack(string key, string current, string expected, bool noted)
        {
            string note;
            string back = SettingsValidator.WrittenBack(RuleOf(key), current, out note);
            Assert.AreEqual(expected, back, key + " " + current + " written back");
            Assert.AreEqual(noted, note != null, key + " " + current + ": a note (" + note + ")");
        }

        // Every value a form may start from passes as entered: what the
        // dialog shows unchanged is accepted unchanged.
        [Test]
        public void PreparedValuesPassAsEntered()
        {
            var odd = new Dictionary<string, string>();
            foreach (SettingRule rule in SettingsValidator.Rules) odd[rule.Key] = "2147483647";
            odd["room_name"] = "demo";
            var notes = new Dictionary<string, string>();
            Dictionary<string, string> prepared = SettingsValidator.Prepared(odd, notes);
            Assert.AreEqual(27, prepared.Count, "settings prepared");
            foreach (SettingRule rule in SettingsValidator.Rules)
            {
                string stored;
                SettingProblem problem = SettingsValidator.CheckEntered(rule, prepared[rule.Key], out stored);
                Assert.IsNull(problem, rule.Key + " as prepared (" + prepared[rule.Key] + ") is refused: " +
                                       (problem != null ? problem.LogText : ""));
                bool clamped = (rule.HasRange && rule.Kind == RuleKind.Integer) ||
                               rule.Key == SettingsValidator.UsingAsciiKey;
                Assert.AreEqual(clamped, notes.ContainsKey(rule.Key), rule.Key + ": a note exactly when it was clamped");
            }
        }

        [Test]
        public void MissingSettingStartsAsItsDefault()
        {
            Assert.AreEqual("56", SettingsValidator.Prepared(null, null)["fontSize"]);
        }
    }
}

// One IRC line as RFC 1459/2812 frame it, with IRCv3 message tags:
//
//   [@tag[=value];tag... ] [:prefix ] COMMAND [param ...] [:trailing]
//
// Bytes in, UTF-8 decoded with malformed bytes as U+FFFD. Tag values are
// unescaped (\: ; \s space \\ \ \r CR \n LF, any other \X as X, a lone
// backslash at the end dropped); a key given twice keeps its last value.
using System;
using System.Collections.Generic;
using System.Text;

namespace Quendo
{
    sealed class IrcMessage
    {
        // IRCv3: tags up to 8191 bytes with their "@" and space, then the
        // RFC's 512 with its CR LF. The part after the tags is held only to
        // the whole line's bound: a 500-character chat message in Chinese
        // is 1,500 bytes, and Twitch sends it whole.
        public const int MaxTagBytes = 8191;
        public const int MaxRestBytes = 512;
        public const int MaxLineBytes = MaxTagBytes + MaxRestBytes;
        const int MaxParams = 15;

        static readonly Encoding utf8 = new UTF8Encoding(false, false);

        public readonly Dictionary<string, string> Tags;
        public readonly string Prefix;    // without its ":", null when none
        public readonly string Command;   // upper case for words, as sent for numerics
        public readonly List<string> Params;

        IrcMessage(Dictionary<string, string> tags, string prefix, string command, List<string> parameters)
        {
            Tags = tags; Prefix = prefix; Command = command; Params = parameters;
        }

        public string Tag(string key)
        {
            string value;
            return Tags.TryGetValue(key, out value) ? value : null;
        }

        public string Param(int index) { return index < Params.Count ? Params[index] : null; }

        // The nick of a "nick!user@host" prefix; the whole prefix otherwise.
        public string Nick
        {
            get
            {
                if (Prefix == null) return null;
                int end = Prefix.IndexOfAny(new[] { '!', '@' });
                return end < 0 ? Prefix : Prefix.Substring(0, end);
            }
        }

        // Parses a line without its line end, or gives null and why.
        public static IrcMessage Parse(byte[] data, int start, int count, out string problem)
        {
            problem = null;
            if (count > MaxLineBytes - 2)
            {
                problem = "longer than " + MaxLineBytes + " bytes";
                return null;
            }
            if (Array.IndexOf(data, (byte)0, start, count) >= 0)
            {
                problem = "holds a NUL";
                return null;
            }
            int pos = start, end = start + count;
            var tags = new Dictionary<string, string>(StringComparer.Ordinal);
            if (pos < end && data[pos] == (byte)'@')
            {
                int space = Array.IndexOf(data, (byte)' ', pos, end - pos);
                if (space < 0)
                {
                    problem = "has tags and no command";
                    return null;
                }
                if (space + 1 - pos > MaxTagBytes)
                {
                    problem = "has more than " + MaxTagBytes + " bytes of tags";
                    return null;
                }
                ParseTags(utf8.GetString(data, pos + 1, space - pos - 1), tags);
                pos = space;
            }
            while (pos < end && data[pos] == (byte)' ') ++pos;
            string rest = utf8.GetString(data, pos, end - pos);
            int at = 0;
            string prefix = null;
            if (rest.Length > 0 && rest[0] == ':')
            {
                int space = rest.IndexOf(' ');
                if (space < 0)
                {
                    problem = "has a prefix and no command";
                    return null;
                }
                prefix = rest.Substring(1, space - 1);
                at = space;
            }
            at = SkipSpaces(rest, at);
            int commandEnd = rest.IndexOf(' ', at);
            if (commandEnd < 0) commandEnd = rest.Length;
            string command = rest.Substring(at, commandEnd - at);
            if (command.Length == 0 || !IsCommand(command))
            {
                problem = command.Length == 0 ? "has no command" : "has a malformed command";
                return null;
            }
            var parameters = new List<string>();
            at = commandEnd;
            while (true)
            {
                at = SkipSpaces(rest, at);
                if (at >= rest.Length) break;
                if (rest[at] == ':' || parameters.Count == MaxParams - 1)
                {
                    parameters.Add(rest.Substring(rest[at] == ':' ? at + 1 : at));
                    break;
                }
                int next = rest.IndexOf(' ', at);
                if (next < 0) next = rest.Length;
                parameters.Add(rest.Substring(at, next - at));
                at = next;
            }
            return new IrcMessage(tags, prefix, command.ToUpperInvariant(), parameters);
        }

        static int SkipSpaces(string text, int at)
        {
            while (at < text.Length && text[at] == ' ') ++at;
            return at;
        }

        // A word of letters or a three-digit numeric.
        static bool IsCommand(string command)
        {
            bool letters = true, digits = command.Length == 3;
            foreach (char c in command)
            {
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) letters = false;
                if (c < '0' || c > '9') digits = false;
            }
            return letters || digits;
        }

        static void ParseTags(string text, Dictionary<string, string> tags)
        {
            foreach (string item in text.Split(';'))
            {
                if (item.Length == 0) continue;
                int equals = item.IndexOf('=');
                string key = equals < 0 ? item : item.Substring(0, equals);
                if (key.Length == 0) continue;
                tags[key] = equals < 0 ? "" : Unescape(item.Substring(equals + 1));
            }
        }

        public static string Unescape(string value)
        {
            if (value.IndexOf('\\') < 0) return value;
            var output = new StringBuilder(value.Length);
            for (int i = 0; i < value.Length; ++i)
            {
                char c = value[i];
                if (c != '\\')
                {
                    output.Append(c);
                    continue;
                }
                if (++i >= value.Length) break;  // a lone backslash at the end
                switch (value[i])
                {
                    case ':': output.Append(';'); break;
                    case 's': output.Append(' '); break;
                    case 'r': output.Append('\r'); break;
                    case 'n': output.Append('\n'); break;
                    default: output.Append(value[i]); break;  // "\\" included
                }
            }
            return output.ToString();
        }
    }
}

// What a chat message shows: its text without IRC's formatting codes,
// and a CTCP ACTION ("/me waves") as its text.
using System;
using System.Text;

namespace Quendo
{
    static class IrcText
    {
        const char Ctcp = '\x01';
        const string ActionPrefix = "\x01" + "ACTION ";

        // The text a PRIVMSG shows, or null for a CTCP request other than
        // ACTION (a client's query, not chat) and for a blank message.
        public static string MessageText(string text)
        {
            if (text == null) return null;
            if (text.Length > 0 && text[0] == Ctcp)
            {
                if (!text.StartsWith(ActionPrefix, StringComparison.Ordinal)) return null;
                text = text.Substring(ActionPrefix.Length);
                if (text.Length > 0 && text[text.Length - 1] == Ctcp) text = text.Substring(0, text.Length - 1);
            }
            string clean = Clean(text);
            return clean.Length == 0 ? null : clean;
        }

        // Formatting codes dropped (bold, italic, underline, strike-through,
        // monospace, reverse, reset, and colours with their numbers or hex
        // values); other control characters become spaces; trimmed.
        public static string Clean(string text)
        {
            if (text == null) return "";
            var output = new StringBuilder(text.Length);
            for (int i = 0; i < text.Length; ++i)
            {
                char c = text[i];
                switch (c)
                {
                    case '\x02': case '\x1D': case '\x1F': case '\x1E': case '\x11': case '\x16': case '\x0F':
                        continue;
                    case '\x03':
                        i = SkipColour(text, i + 1, 2, IsDigit) - 1;
                        continue;
                    case '\x04':
                        i = SkipColour(text, i + 1, 6, IsHexDigit) - 1;
                        continue;
                }
                output.Append(c < 0x20 || c == 0x7F ? ' ' : c);
            }
            return output.ToString().Trim(' ');
        }

        // After a colour code: "fg" or "fg,bg", each up to `width` digits of
        // `digit`. Gives the index after them.
        static int SkipColour(string text, int at, int width, Func<char, bool> digit)
        {
            int end = SkipDigits(text, at, width, digit);
            if (end > at && end + 1 < text.Length && text[end] == ',' && digit(text[end + 1]))
                end = SkipDigits(text, end + 1, width, digit);
            return end;
        }

        static int SkipDigits(string text, int at, int width, Func<char, bool> digit)
        {
            int end = at;
            while (end < text.Length && end - at < width && digit(text[end])) ++end;
            return end;
        }

        static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

        static bool IsHexDigit(char c)
        {
            return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }
    }
}

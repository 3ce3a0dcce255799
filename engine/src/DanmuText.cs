// A danmu's name and text as a room shows them: cleaned as an IRC
// message's (control characters as spaces, IRC's formatting codes
// dropped, trimmed), and a lone surrogate, which a JSON "\u" escape can
// carry, as U+FFFD.
using System;
using System.Text;

namespace Quendo
{
    static class DanmuText
    {
        public static string Clean(string text)
        {
            if (string.IsNullOrEmpty(text)) return "";
            StringBuilder whole = null;
            for (int i = 0; i < text.Length; ++i)
            {
                char c = text[i];
                bool lone = char.IsHighSurrogate(c) ? i + 1 >= text.Length || !char.IsLowSurrogate(text[i + 1])
                          : char.IsLowSurrogate(c) && (i == 0 || !char.IsHighSurrogate(text[i - 1]));
                if (lone && whole == null) whole = new StringBuilder(text, 0, i, text.Length);
                if (whole != null) whole.Append(lone ? '\uFFFD' : c);
            }
            return IrcText.Clean(whole == null ? text : whole.ToString());
        }
    }
}

// The engine's reading and writing of numbers in its texts, and the cut of
// a shown text to what a host's texture can hold.
using System;
using System.Globalization;

namespace Quendo
{
    static class TextRules
    {
        // A whole signed 32-bit decimal number, "-" allowed, nothing around it.
        public static bool TryParseInt32(string text, out int value)
        {
            value = 0;
            if (string.IsNullOrEmpty(text) || text.Length > 11) return false;
            int start = text[0] == '-' ? 1 : 0;
            if (start == text.Length) return false;
            long result = 0;
            for (int i = start; i < text.Length; ++i)
            {
                char c = text[i];
                if (c < '0' || c > '9') return false;
                result = result * 10 + (c - '0');
            }
            if (start == 1) result = -result;
            if (result < int.MinValue || result > int.MaxValue) return false;
            value = (int)result;
            return true;
        }

        // The source id at the start of a command's argument, if it is one.
        public static int? IdPrefix(string argument)
        {
            int cut = argument.IndexOf("{|}", StringComparison.Ordinal);
            int id;
            return TryParseInt32(cut < 0 ? argument : argument.Substring(0, cut), out id) ? id : (int?)null;
        }

        // A colour as the form takes it: a decimal number (signed, or
        // unsigned up to 4294967295), "#RRGGBB" (opaque), "#AARRGGBB", or
        // "0x" and up to eight hex digits. The 32-bit ARGB value read as signed.
        public static bool TryParseColor(string text, out int value)
        {
            value = 0;
            if (string.IsNullOrEmpty(text)) return false;
            uint hex;
            if (text[0] == '#')
            {
                string digits = text.Substring(1);
                if ((digits.Length != 6 && digits.Length != 8) || !AllHex(digits)) return false;
                hex = uint.Parse(digits, NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture);
                if (digits.Length == 6) hex |= 0xFF000000u;
                value = unchecked((int)hex);
                return true;
            }
            if (text.StartsWith("0x", StringComparison.OrdinalIgnoreCase))
            {
                string digits = text.Substring(2);
                if (digits.Length == 0 || digits.Length > 8 || !AllHex(digits)) return false;
                hex = uint.Parse(digits, NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture);
                value = unchecked((int)hex);
                return true;
            }
            if (TryParseInt32(text, out value)) return true;
            uint unsigned;
            if (text[0] != '-' && text[0] != '+' && AllDigits(text) &&
                uint.TryParse(text, NumberStyles.None, CultureInfo.InvariantCulture, out unsigned))
            {
                value = unchecked((int)unsigned);
                return true;
            }
            return false;
        }

        public static string Decimal(long value)
        {
            return value.ToString(CultureInfo.InvariantCulture);
        }

        // A text for a log line: at most `limit` characters of it.
        public static string Clip(string text, int limit)
        {
            if (text == null) return "";
            return text.Length <= limit ? text : text.Substring(0, limit) + "...";
        }

        // The widest texture every host can make: the classic host's GPUs
        // refuse more than 8192 pixels a side (newer ones 16384).
        public const int LargestTextureSide = 8192;
        const string Ellipsis = "\u2026";

        // The shown text, cut so that it fits LargestTextureSide at the
        // source's font size: every character counts as one em of
        // |fontSize| pixels (a CJK character is one, Latin ones less, so
        // this errs on the short side), and an outline, when on, takes its
        // outlineSize off the width, as the plug-in adds it to the text's
        // box. A text with more characters than fit keeps one less than
        // fit and ends with "…". A surrogate pair is one character and is
        // never cut in half.
        public static string FitTexture(string text, int fontSize, int outline, int outlineSize)
        {
            if (text == null) return null;
            long em = Math.Max(1L, Math.Abs((long)fontSize));
            long pen = outline != 0 ? Math.Max(0, Math.Min(outlineSize, LargestTextureSide)) : 0;
            long fits = Math.Max(1L, (LargestTextureSide - pen) / em);
            if (text.Length <= fits) return text;  // UTF-16 units never undercount characters
            long characters = 0;
            int cut = 0;  // where the first fits - 1 characters end
            int i = 0;
            while (i < text.Length)
            {
                if (characters == fits) return text.Substring(0, cut) + Ellipsis;
                bool pair = char.IsHighSurrogate(text[i]) && i + 1 < text.Length &&
                            char.IsLowSurrogate(text[i + 1]);
                i += pair ? 2 : 1;
                if (++characters == fits - 1) cut = i;
            }
            return text;
        }

        static bool AllHex(string digits)
        {
            foreach (char c in digits)
                if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
                    return false;
            return true;
        }

        static bool AllDigits(string digits)
        {
            foreach (char c in digits)
                if (c < '0' || c > '9') return false;
            return true;
        }
    }
}

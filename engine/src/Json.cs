// A small JSON reader and writer for the engine's form files.
//
// Values map to Dictionary<string, object> (objects, members in file order),
// List<object> (arrays), string, long (whole numbers that fit), double (any
// other number), bool and null. Malformed text is a FormatException that
// names the character position where reading stopped.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Quendo
{
    internal static class Json
    {
        // Deeper nesting is refused rather than risking the thread's stack.
        const int MaxDepth = 256;

        public static object Parse(string text)
        {
            if (text == null) throw new ArgumentNullException("text");
            var reader = new Reader(text);
            reader.SkipSpace();
            object value = reader.ReadValue(0);
            reader.SkipSpace();
            if (!reader.AtEnd) throw reader.Error("unexpected text after the value");
            return value;
        }

        public static string Write(object value)
        {
            var output = new StringBuilder();
            WriteValue(output, value, 0);
            return output.ToString();
        }

        public static void WriteString(StringBuilder output, string text)
        {
            output.Append('"');
            foreach (char c in text)
            {
                switch (c)
                {
                    case '"': output.Append("\\\""); break;
                    case '\\': output.Append("\\\\"); break;
                    case '\n': output.Append("\\n"); break;
                    case '\r': output.Append("\\r"); break;
                    case '\t': output.Append("\\t"); break;
                    case '\b': output.Append("\\b"); break;
                    case '\f': output.Append("\\f"); break;
                    default:
                        if (c < 0x20)
                            output.Append("\\u").Append(((int)c).ToString("x4", CultureInfo.InvariantCulture));
                        else
                            output.Append(c);
                        break;
                }
            }
            output.Append('"');
        }

        static void WriteValue(StringBuilder output, object value, int depth)
        {
            if (depth > MaxDepth) throw new ArgumentException("value nested deeper than " + MaxDepth);
            if (value == null) { output.Append("null"); return; }
            string text = value as string;
            if (text != null) { WriteString(output, text); return; }
            if (value is bool) { output.Append((bool)value ? "true" : "false"); return; }
            if (value is long || value is int || value is short || value is sbyte ||
                value is ulong || value is uint || value is ushort || value is byte)
            {
                output.Append(Convert.ToString(value, CultureInfo.InvariantCulture));
                return;
            }
            if (value is double || value is float || value is decimal)
            {
                double number = Convert.ToDouble(value, CultureInfo.InvariantCulture);
                if (double.IsNaN(number) || double.IsInfinity(number))
                    throw new ArgumentException("JSON has no NaN or infinity");
                output.Append(number.ToString("R", CultureInfo.InvariantCulture));
                return;
            }
            var members = value as IDictionary<string, object>;
            if (members != null)
            {
                output.Append('{');
                bool first = true;
                foreach (KeyValuePair<string, object> member in members)
                {
                    if (!first) output.Append(", ");
                    first = false;
                    WriteString(output, member.Key);
                    output.Append(": ");
                    WriteValue(output, member.Value, depth + 1);
                }
                output.Append('}');
                return;
            }
            var items = value as IEnumerable;
            if (items != null)
            {
                output.Append('[');
                bool first = true;
                foreach (object item in items)
                {
                    if (!first) output.Append(", ");
                    first = false;
                    WriteValue(output, item, depth + 1);
                }
                output.Append(']');
                return;
            }
            throw new ArgumentException("no JSON form for a " + value.GetType().FullName);
        }

        sealed class Reader
        {
            readonly string text;
            int pos;

            public Reader(string text) { this.text = text; }

            public bool AtEnd { get { return pos >= text.Length; } }

            public FormatException Error(string what)
            {
                return new FormatException("JSON: " + what + " at position " + pos);
            }

            public void SkipSpace()
            {
                while (pos < text.Length)
                {
                    char c = text[pos];
                    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
                    ++pos;
                }
            }

            public object ReadValue(int depth)
            {
                if (depth > MaxDepth) throw Error("nesting deeper than " + MaxDepth);
                if (AtEnd) throw Error("a value is missing");
                char c = text[pos];
                switch (c)
                {
                    case '{': return ReadObject(depth);
                    case '[': return ReadArray(depth);
                    case '"': return ReadString();
                    case 't': ReadWord("true"); return true;
                    case 'f': ReadWord("false"); return false;
                    case 'n': ReadWord("null"); return null;
                    default:
                        if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber();
                        throw Error("unexpected character '" + c + "'");
                }
            }

            void ReadWord(string word)
            {
                if (string.CompareOrdinal(text, pos, word, 0, word.Length) != 0)
                    throw Error("unknown word");
                pos += word.Length;
            }

            Dictionary<string, object> ReadObject(int depth)
            {
                var members = new Dictionary<string, object>(StringComparer.Ordinal);
                ++pos;
                SkipSpace();
                if (!AtEnd && text[pos] == '}') { ++pos; return members; }
                while (true)
                {
                    SkipSpace();
                    if (AtEnd || text[pos] != '"') throw Error("a member name is missing");
                    string name = ReadString();
                    SkipSpace();
                    if (AtEnd || text[pos] != ':') throw Error("':' is missing");
                    ++pos;
                    SkipSpace();
                    object value = ReadValue(depth + 1);
                    if (members.ContainsKey(name)) throw Error("member \"" + name + "\" given twice");
                    members.Add(name, value);
                    SkipSpace();
                    if (AtEnd) throw Error("'}' is missing");
                    if (text[pos] == ',') { ++pos; continue; }
                    if (text[pos] == '}') { ++pos; return members; }
                    throw Error("',' or '}' expected");
                }
            }

            List<object> ReadArray(int depth)
            {
                var items = new List<object>();
                ++pos;
                SkipSpace();
                if (!AtEnd && text[pos] == ']') { ++pos; return items; }
                while (true)
                {
                    SkipSpace();
                    items.Add(ReadValue(depth + 1));
                    SkipSpace();
                    if (AtEnd) throw Error("']' is missing");
                    if (text[pos] == ',') { ++pos; continue; }
                    if (text[pos] == ']') { ++pos; return items; }
                    throw Error("',' or ']' expected");
                }
            }

            string ReadString()
            {
                ++pos;
                var output = new StringBuilder();
                while (true)
                {
                    if (AtEnd) throw Error("the string is not closed");
                    char c = text[pos];
                    if (c == '"') { ++pos; return output.ToString(); }
                    if (c < 0x20) throw Error("a control character in a string");
                    if (c != '\\') { output.Append(c); ++pos; continue; }
                    ++pos;
                    if (AtEnd) throw Error("the string is not closed");
                    char escape = text[pos++];
                    switch (escape)
                    {
                        case '"': output.Append('"'); break;
                        case '\\': output.Append('\\'); break;
                        case '/': output.Append('/'); break;
                        case 'b': output.Append('\b'); break;
                        case 'f': output.Append('\f'); break;
                        case 'n': output.Append('\n'); break;
                        case 'r': output.Append('\r'); break;
                        case 't': output.Append('\t'); break;
                        case 'u': output.Append(ReadHex4()); break;
                        default:
                            --pos;
                            throw Error("unknown escape '\\" + escape + "'");
                    }
                }
            }

            char ReadHex4()
            {
                if (pos + 4 > text.Length) throw Error("\\u needs four hex digits");
                int value = 0;
                for (int i = 0; i < 4; ++i)
                {
                    char c = text[pos];
                    int digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                    if (digit < 0) throw Error("\\u needs four hex digits");
                    value = value * 16 + digit;
                    ++pos;
                }
                return (char)value;
            }

            object ReadNumber()
            {
                int start = pos;
                bool whole = true;
                if (text[pos] == '-') ++pos;
                if (AtEnd) throw Error("a digit is missing");
                if (text[pos] == '0')
                {
                    ++pos;
                }
                else if (text[pos] >= '1' && text[pos] <= '9')
                {
                    while (!AtEnd && text[pos] >= '0' && text[pos] <= '9') ++pos;
                }
                else
                {
                    throw Error("a digit is missing");
                }
                if (!AtEnd && text[pos] == '.')
                {
                    whole = false;
                    ++pos;
                    if (!Digits()) throw Error("a digit is missing after '.'");
                }
                if (!AtEnd && (text[pos] == 'e' || text[pos] == 'E'))
                {
                    whole = false;
                    ++pos;
                    if (!AtEnd && (text[pos] == '+' || text[pos] == '-')) ++pos;
                    if (!Digits()) throw Error("a digit is missing in the exponent");
                }
                string number = text.Substring(start, pos - start);
                long integer;
                if (whole && long.TryParse(number, NumberStyles.AllowLeadingSign,
                                           CultureInfo.InvariantCulture, out integer))
                    return integer;
                double real;
                if (!double.TryParse(number, NumberStyles.Float, CultureInfo.InvariantCulture, out real) ||
                    double.IsInfinity(real))
                {
                    pos = start;
                    throw Error("a number out of range");
                }
                return real;
            }

            bool Digits()
            {
                int start = pos;
                while (!AtEnd && text[pos] >= '0' && text[pos] <= '9') ++pos;
                return pos > start;
            }
        }
    }
}

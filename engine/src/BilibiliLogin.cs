// The optional Bilibili login: the cookie file bilibili-cookie.txt in the
// engine's folder, holding a browser's cookies for bilibili.com as its
// Cookie header has them ("SESSDATA=...; DedeUserID=...; buvid3=..."), on
// one line or one cookie a line. SESSDATA, buvid3 and the user id
// (DedeUserID) are taken; without the file the room is read anonymously.
//
// These are secrets: no value of the file is ever logged or recorded, and
// they go only to Bilibili's own API hosts, never to a danmu server the
// host list names. A value that could break out of a Cookie header (a
// control character, ";", ",", a space) makes the file unusable.
using System;
using System.IO;
using System.Text;

namespace Quendo
{
    sealed class BilibiliLogin
    {
        public const string FileName = "bilibili-cookie.txt";
        const int MaxFileBytes = 16384;
        const int MaxValueLength = 4096;

        public readonly string Sessdata;
        public readonly string Buvid3;
        public readonly long Uid;

        BilibiliLogin(string sessdata, string buvid3, long uid)
        {
            Sessdata = sessdata;
            Buvid3 = buvid3;
            Uid = uid;
        }

        public static string DefaultPath()
        {
            return Path.Combine(RoomName.EngineFolder, FileName);
        }

        // The login of the file at `path`; null when there is none, with
        // `problem` saying why when a file is there but cannot be used.
        public static BilibiliLogin Read(string path, out string problem)
        {
            problem = null;
            if (!File.Exists(path)) return null;
            string text;
            OpenedFile file = SafeFiles.Current.OpenToRead(path, out problem);
            if (file == null)
            {
                problem = "the cookie file " + FileName + " cannot be read: " + problem;
                return null;
            }
            using (file)
            {
                if (file.Length > MaxFileBytes)
                {
                    problem = "the cookie file " + FileName + " is larger than " + MaxFileBytes + " bytes";
                    return null;
                }
                var bytes = new byte[MaxFileBytes + 1];
                int length = 0, got;
                while (length < bytes.Length && (got = file.Stream.Read(bytes, length, bytes.Length - length)) > 0)
                    length += got;
                text = new UTF8Encoding(false, false).GetString(bytes, 0, length);
            }
            return Parse(text, out problem);
        }

        public static BilibiliLogin Parse(string text, out string problem)
        {
            string sessdata = null, buvid3 = null, uidText = null;
            foreach (string rawLine in text.Replace("\r", "\n").Split('\n'))
            {
                string line = rawLine.Trim().TrimStart('\uFEFF');
                if (line.StartsWith("Cookie:", StringComparison.OrdinalIgnoreCase)) line = line.Substring(7);
                foreach (string part in line.Split(';'))
                {
                    string pair = part.Trim();
                    int equals = pair.IndexOf('=');
                    if (equals <= 0) continue;
                    string name = pair.Substring(0, equals).Trim();
                    string value = pair.Substring(equals + 1).Trim();
                    if (name == "SESSDATA") sessdata = value;
                    else if (name == "buvid3") buvid3 = value;
                    else if (name == "DedeUserID") uidText = value;
                }
            }
            // Why a value is refused names the cookie, never the value.
            problem = Refused("SESSDATA", sessdata) ?? Refused("buvid3", buvid3);
            if (problem != null) return null;
            if (sessdata == null)
            {
                problem = "the cookie file " + FileName + " holds no SESSDATA";
                return null;
            }
            long uid = 0;
            if (uidText != null && !long.TryParse(uidText, System.Globalization.NumberStyles.None,
                                                  System.Globalization.CultureInfo.InvariantCulture, out uid))
            {
                problem = "the cookie file's DedeUserID is not a number";
                return null;
            }
            return new BilibiliLogin(sessdata, buvid3, uid);
        }

        static string Refused(string name, string value)
        {
            if (value == null) return null;
            if (value.Length == 0 || value.Length > MaxValueLength)
                return "the cookie file's " + name + " is empty or longer than " + MaxValueLength + " characters";
            if (!HoldsCookieCharactersOnly(value))
                return "the cookie file's " + name + " holds a character a cookie may not hold";
            return null;
        }

        // Whether a value stays one value inside a Cookie header: printable
        // ASCII without a space, ";", ",", a double quote or a backslash.
        public static bool HoldsCookieCharactersOnly(string value)
        {
            foreach (char c in value)
                if (c <= 0x20 || c >= 0x7F || c == ';' || c == ',' || c == '"' || c == '\\') return false;
            return true;
        }
    }
}

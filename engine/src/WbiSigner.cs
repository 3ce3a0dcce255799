// Bilibili's "wbi" signature of a web API request: the two keys of the nav
// answer (the file names of its img_url and sub_url) mixed by a fixed table
// into a 32-character key; the query's parameters with "wts" (the time in
// seconds) added, sorted by name, their values without !'()*, encoded as
// encodeURIComponent does (upper-case hex, "%20" for a space); "w_rid" is
// the MD5 of that query followed by the mixed key.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Security.Cryptography;
using System.Text;

namespace Quendo
{
    sealed class WbiSigner
    {
        static readonly int[] mixinTable = {
            46, 47, 18, 2, 53, 8, 23, 32, 15, 50, 10, 31, 58, 3, 45, 35, 27, 43, 5, 49,
            33, 9, 42, 19, 29, 28, 14, 39, 12, 38, 41, 13, 37, 48, 7, 16, 24, 55, 40,
            61, 26, 17, 0, 1, 60, 51, 30, 4, 22, 25, 54, 21, 56, 59, 6, 63, 57, 62, 11,
            36, 20, 34, 44, 52,
        };

        readonly string mixinKey;

        WbiSigner(string mixinKey)
        {
            this.mixinKey = mixinKey;
        }

        public string MixinKey { get { return mixinKey; } }

        // From the nav answer's two URLs; null and why when they do not hold
        // two keys of 32 letters and digits.
        public static WbiSigner FromUrls(string imgUrl, string subUrl, out string problem)
        {
            string img = KeyOf(imgUrl), sub = KeyOf(subUrl);
            if (img == null || sub == null)
            {
                problem = "its wbi_img URLs hold no keys";
                return null;
            }
            problem = null;
            return FromKeys(img, sub);
        }

        public static WbiSigner FromKeys(string imgKey, string subKey)
        {
            string raw = imgKey + subKey;
            var mixed = new StringBuilder(32);
            foreach (int at in mixinTable)
            {
                if (mixed.Length == 32) break;
                mixed.Append(raw[at]);
            }
            return new WbiSigner(mixed.ToString());
        }

        // ".../bfs/wbi/7cd084941338484aae1ad9425b84077c.png" -> the name.
        static string KeyOf(string url)
        {
            if (url == null) return null;
            int slash = url.LastIndexOf('/');
            string name = url.Substring(slash + 1);
            int dot = name.IndexOf('.');
            if (dot >= 0) name = name.Substring(0, dot);
            if (name.Length != 32) return null;
            foreach (char c in name)
                if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return null;
            return name;
        }

        // The signed query: the parameters in their order, then w_rid and wts.
        public string Sign(IList<KeyValuePair<string, string>> parameters, long wts)
        {
            var all = new List<KeyValuePair<string, string>>(parameters);
            string time = wts.ToString(CultureInfo.InvariantCulture);
            all.Add(new KeyValuePair<string, string>("wts", time));
            all.Sort((a, b) => string.CompareOrdinal(a.Key, b.Key));
            var signed = new StringBuilder();
            foreach (KeyValuePair<string, string> p in all)
            {
                if (signed.Length > 0) signed.Append('&');
                signed.Append(Encode(p.Key)).Append('=').Append(Encode(Filter(p.Value)));
            }
            string wRid = Md5Hex(signed.ToString() + mixinKey);
            return Query(parameters) + "&w_rid=" + wRid + "&wts=" + time;
        }

        public static string Query(IList<KeyValuePair<string, string>> parameters)
        {
            var query = new StringBuilder();
            foreach (KeyValuePair<string, string> p in parameters)
            {
                if (query.Length > 0) query.Append('&');
                query.Append(Encode(p.Key)).Append('=').Append(Encode(p.Value));
            }
            return query.ToString();
        }

        static string Filter(string value)
        {
            var kept = new StringBuilder(value.Length);
            foreach (char c in value)
                if ("!'()*".IndexOf(c) < 0) kept.Append(c);
            return kept.ToString();
        }

        // encodeURIComponent: letters, digits and -_.!~*'() stay, the rest
        // is UTF-8 in upper-case %XX.
        public static string Encode(string value)
        {
            var encoded = new StringBuilder();
            foreach (byte b in Encoding.UTF8.GetBytes(value))
            {
                char c = (char)b;
                bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             "-_.!~*'()".IndexOf(c) >= 0;
                if (plain) encoded.Append(c);
                else encoded.Append('%').Append(b.ToString("X2", CultureInfo.InvariantCulture));
            }
            return encoded.ToString();
        }

        static string Md5Hex(string text)
        {
            using (MD5 md5 = MD5.Create())
            {
                byte[] hash = md5.ComputeHash(Encoding.UTF8.GetBytes(text));
                var hex = new StringBuilder(32);
                foreach (byte b in hash) hex.Append(b.ToString("x2", CultureInfo.InvariantCulture));
                return hex.ToString();
            }
        }
    }
}

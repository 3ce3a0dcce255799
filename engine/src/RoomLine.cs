// One line of a room file: "user<TAB>content", or content alone.
using System;
using System.Text;

namespace Quendo
{
    // A comment as a store keeps it. Id and UserKey come with a network
    // room's messages, for its moderators' deletions; a room file's
    // comments have neither.
    sealed class Comment
    {
        public readonly string User;
        public readonly string Content;
        // The message's id; null when it has none.
        public readonly string Id;
        // The sender as moderation names them (the lower-case nick); null
        // when unknown.
        public readonly string UserKey;

        public Comment(string user, string content) : this(user, content, null, null) { }

        public Comment(string user, string content, string id, string userKey)
        {
            User = user ?? "";
            Content = content ?? "";
            Id = id;
            UserKey = userKey;
        }
    }

    static class RoomLine
    {
        // Malformed bytes become U+FFFD rather than an error.
        static readonly Encoding utf8 = new UTF8Encoding(false, false);

        // Parses one line (UTF-8, without its "\n"; a trailing "\r" and a
        // leading byte-order mark are dropped). The user is the text before
        // the first tab, the content everything after it (later tabs become
        // spaces); a line with no tab is content with an empty user. Other
        // control characters become spaces. A line whose content is empty
        // or blank is no comment (null).
        public static Comment Parse(byte[] data, int start, int count)
        {
            if (count >= 3 && data[start] == 0xEF && data[start + 1] == 0xBB && data[start + 2] == 0xBF)
            {
                start += 3;
                count -= 3;
            }
            if (count > 0 && data[start + count - 1] == (byte)'\r') --count;
            int tab = Array.IndexOf(data, (byte)'\t', start, count);
            string user = "";
            string content;
            if (tab < 0)
            {
                content = Clean(utf8.GetString(data, start, count));
            }
            else
            {
                user = Clean(utf8.GetString(data, start, tab - start));
                content = Clean(utf8.GetString(data, tab + 1, start + count - tab - 1));
            }
            return content.Length == 0 ? null : new Comment(user, content);
        }

        static string Clean(string text)
        {
            char[] chars = text.ToCharArray();
            for (int i = 0; i < chars.Length; ++i)
                if (chars[i] < 0x20 || chars[i] == 0x7F) chars[i] = ' ';
            return new string(chars).Trim(' ');
        }
    }
}

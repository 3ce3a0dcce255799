// One line of a room file: "user<TAB>content", or content alone.
using System;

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
        // Parses one line, decoded, without its line feed (a trailing "\r"
        // and a leading byte-order mark are dropped). The user is the text
        // before the first tab, the content everything after it (later
        // tabs become spaces); a line with no tab is content with an empty
        // user. Other control characters become spaces. A line whose
        // content is empty or blank is no comment (null).
        public static Comment Parse(string line)
        {
            int start = line.Length > 0 && line[0] == '\uFEFF' ? 1 : 0;
            int end = line.Length;
            if (end > start && line[end - 1] == '\r') --end;
            int tab = line.IndexOf('\t', start, end - start);
            string user = "";
            string content;
            if (tab < 0)
            {
                content = Clean(line.Substring(start, end - start));
            }
            else
            {
                user = Clean(line.Substring(start, tab - start));
                content = Clean(line.Substring(tab + 1, end - tab - 1));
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

// What a Bilibili live command (the JSON of an operation 5 packet) does
// to a room's store. DANMU_MSG, also with the ":..." suffixes its cmd may
// carry, is a comment: the sender's name as given (readers who are not
// logged in get masked names such as "折***"), the text, and the message's
// id_str where its extra has one. ROOM_BLOCK_MSG, a user's ban in the
// room, removes that user's comments. Other commands change nothing.
//
// A comment's user key is the sender's uid; readers who are not logged in
// are sent uid 0 for everyone, so there the key is the masked name.
using System;
using System.Collections.Generic;
using System.Globalization;

namespace Quendo
{
    static class BilibiliCommands
    {
        const int MaxExtraLength = 65536;

        // Null when taken (or not ours to take), else why it was dropped.
        public static string Take(object command, CommentStore store)
        {
            string cmd = JsonPath.Text(JsonPath.Member(command, "cmd"));
            if (cmd == null) return "a command without a cmd";
            int colon = cmd.IndexOf(':');
            if (colon >= 0) cmd = cmd.Substring(0, colon);
            switch (cmd)
            {
                case "DANMU_MSG": return TakeDanmu(command, store);
                case "ROOM_BLOCK_MSG": return TakeBan(command, store);
                default: return null;
            }
        }

        static string TakeDanmu(object command, CommentStore store)
        {
            object info = JsonPath.Member(command, "info");
            string text = JsonPath.Text(JsonPath.At(info, 1));
            if (text == null) return "a DANMU_MSG without its text (info[1])";
            object sender = JsonPath.At(info, 2);
            string name = JsonPath.Text(JsonPath.At(sender, 1));
            object extras = JsonPath.At(JsonPath.At(info, 0), 15);
            if (name == null)
                name = JsonPath.Text(JsonPath.Member(JsonPath.Member(JsonPath.Member(extras, "user"), "base"), "name"));
            if (name == null) return "a DANMU_MSG without its sender's name (info[2][1])";
            string content = DanmuText.Clean(text);
            if (content.Length == 0) return null;
            string user = DanmuText.Clean(name);
            long uid = JsonPath.Integer(JsonPath.At(sender, 0)) ?? 0;
            store.Add(new Comment(user, content, MessageId(extras), UserKey(uid, user)));
            return null;
        }

        static string TakeBan(object command, CommentStore store)
        {
            object data = JsonPath.Member(command, "data");
            long uid = JsonPath.Integer(JsonPath.Member(command, "uid")) ??
                       JsonPath.Integer(JsonPath.Member(data, "uid")) ?? 0;
            string name = JsonPath.Text(JsonPath.Member(command, "uname")) ?? JsonPath.Text(JsonPath.Member(data, "uname"));
            string key = UserKey(uid, DanmuText.Clean(name));
            if (key == null) return "a ROOM_BLOCK_MSG naming no user";
            store.RemoveByUser(key);
            return null;
        }

        static string UserKey(long uid, string name)
        {
            if (uid > 0) return uid.ToString(CultureInfo.InvariantCulture);
            return string.IsNullOrEmpty(name) ? null : "name:" + name;
        }

        // info[0][15].extra is JSON in a string; its id_str names the message.
        static string MessageId(object extras)
        {
            string extra = JsonPath.Text(JsonPath.Member(extras, "extra"));
            if (extra == null || extra.Length > MaxExtraLength) return null;
            try
            {
                string id = JsonPath.Text(JsonPath.Member(Json.Parse(extra), "id_str"));
                return string.IsNullOrEmpty(id) ? null : id;
            }
            catch (FormatException)
            {
                return null;
            }
        }
    }
}

// A Douyu room's feed (douyu:ROOMID): WebSocket over TLS to the danmu
// proxy wss://danmuproxy.douyu.com:8506/, "loginreq" for the room, then
// after the server's "loginres" "joingroup" with gid -9999 (the group of
// every danmu), and the heartbeat "mrkl" at once and every 45 s. A
// "chatmsg" is a comment: user "nn", content "txt", id "cid".
//
// The frames (DouyuFrame) come in binary WebSocket messages, and a frame
// may end in a later message than it began: they are read as one stream.
// A frame whose lengths are impossible closes the connection; a frame of
// another type, one without its NUL or a message with a bad STT escape is
// dropped with a log line.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Text;

namespace Quendo
{
    sealed class DouyuFeed : DanmuFeed
    {
        public const string DanmuHost = "danmuproxy.douyu.com";
        public const int DanmuPort = 8506;
        const int HeartbeatPeriodMs = 45000;
        const int IdlePeriodMs = 100000;

        static readonly Encoding utf8 = new UTF8Encoding(false, false);

        readonly string roomText;
        bool loggedIn;

        public DouyuFeed(NetworkRoom room, CommentStore store, Action<string> log)
            : base(room, store, log, HeartbeatPeriodMs, IdlePeriodMs)
        {
            roomText = room.RoomId.ToString(CultureInfo.InvariantCulture);
            Start();
        }

        protected override string RunSession()
        {
            string where = DanmuHost + ":" + DanmuPort.ToString(CultureInfo.InvariantCulture);
            string problem;
            NetConnection connection = Open(DanmuHost, DanmuPort, true, out problem);
            if (connection == null) return "connecting to " + where + " failed: " + problem;
            WebSocketClient socket = new WebSocketClient(connection.Stream, connection.Reader);
            var watchdog = new Watchdog(this, connection, () => Send(socket, Stt.Encode("type", "mrkl")));
            loggedIn = false;
            try
            {
                socket.Open(where, "/", new[] { "Origin: https://www.douyu.com" });
                Send(socket, Stt.Encode("type", "loginreq", "roomid", roomText));
                var pending = new MemoryStream();
                while (true)
                {
                    WebSocketMessage message = socket.Receive();
                    if (message == null)
                        return watchdog.Reason ?? "the danmu server closed the connection" +
                               (socket.CloseCode != 0 ? " (WebSocket code " + socket.CloseCode + ")" : "");
                    watchdog.Heard();
                    if (message.Text)
                    {
                        Dropped("a text message (the danmu proxy sends its frames as binary ones)");
                        continue;
                    }
                    pending.Write(message.Data, 0, message.Data.Length);
                    pending = TakeFrames(pending, socket, watchdog);
                    if (watchdog.Reason != null) return watchdog.Reason;
                }
            }
            catch (Exception e)
            {
                string why = watchdog.Reason ?? NetConnection.Describe(e);
                return loggedIn ? why : "logging in to " + where + " failed: " + why;
            }
            finally
            {
                watchdog.Dispose();
                Close(connection);
            }
        }

        static void Send(WebSocketClient socket, string message)
        {
            socket.SendBinary(DouyuFrame.Encode(message, DouyuFrame.ClientType));
        }

        // Takes the whole frames at the start of `pending`; what is left of
        // an unfinished one, moved to the start of a new stream.
        MemoryStream TakeFrames(MemoryStream pending, WebSocketClient socket, Watchdog watchdog)
        {
            byte[] data = pending.GetBuffer();
            int length = (int)pending.Length, at = 0;
            while (length - at >= DouyuFrame.HeaderBytes)
            {
                int size = DouyuFrame.SizeAt(data, at);
                if (length - at < size) break;
                int type = DouyuFrame.TypeAt(data, at);
                if (type != DouyuFrame.ServerType)
                    Dropped("a frame of the type " + type + " (the server's are 690)");
                else if (data[at + size - 1] != 0)
                    Dropped("a frame that does not end with a NUL");
                else
                    TakeMessage(utf8.GetString(data, at + DouyuFrame.HeaderBytes, size - DouyuFrame.HeaderBytes - 1),
                                socket, watchdog);
                at += size;
            }
            var rest = new MemoryStream();
            rest.Write(data, at, length - at);
            return rest;
        }

        void TakeMessage(string text, WebSocketClient socket, Watchdog watchdog)
        {
            string problem;
            Dictionary<string, string> items = Stt.Decode(text.TrimEnd('\0'), out problem);
            if (items == null)
            {
                Dropped("a message with " + problem);
                return;
            }
            string type;
            items.TryGetValue("type", out type);
            switch (type)
            {
                case "loginres":
                    if (loggedIn) return;
                    loggedIn = true;
                    Send(socket, Stt.Encode("type", "joingroup", "rid", roomText, "gid", "-9999"));
                    watchdog.LoggedIn();
                    GotIn("joined (reading danmu from " + DanmuHost + ")");
                    return;
                case "chatmsg":
                    TakeChat(items);
                    return;
                case "error":
                    string code;
                    items.TryGetValue("code", out code);
                    watchdog.End("the danmu server reported the error " + WebSocketClient.Shown(code ?? "(no code)"));
                    return;
            }
        }

        void TakeChat(Dictionary<string, string> items)
        {
            string rid, name, text, id, uid;
            // A message for another room (a proxy mixing rooms) is not ours.
            if (items.TryGetValue("rid", out rid) && rid != roomText) return;
            if (!items.TryGetValue("txt", out text) || !items.TryGetValue("nn", out name))
            {
                Dropped("a chatmsg without its nn or txt");
                return;
            }
            string content = DanmuText.Clean(text);
            if (content.Length == 0) return;
            items.TryGetValue("cid", out id);
            items.TryGetValue("uid", out uid);
            Store.Add(new Comment(DanmuText.Clean(name), content, string.IsNullOrEmpty(id) ? null : id,
                                  string.IsNullOrEmpty(uid) ? null : uid));
        }
    }
}

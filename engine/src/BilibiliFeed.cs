// A Bilibili live room's feed (bilibili:ROOMID): the HTTP steps of
// BilibiliSteps, then the danmu connection to the first server of the
// host list (the next one when it fails): WebSocket over TLS to
// wss://HOST:WSS_PORT/sub, or with "is_backup_server" 1 the raw TCP port
// for networks that block WebSocket (the same packets). It authenticates
// (operation 7: uid, the long room id, protover 2, platform "web", type 2,
// the token, buvid3), sends a heartbeat (operation 2) at once and every
// 30 s, and takes the commands of operation 5, unpacking zlib bundles.
//
// The log names the step that failed. The room's long id, the wbi keys
// and buvid3 are kept between sessions; a refused getDanmuInfo fetches
// the keys again, and every session asks for a fresh token.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace Quendo
{
    sealed partial class BilibiliFeed : DanmuFeed
    {
        const int HeartbeatPeriodMs = 30000;
        // The server answers every heartbeat: silence past two of them
        // means a dead or frozen connection.
        const int IdlePeriodMs = 70000;
        const int MaxCommandsPerMessage = 10000;

        static readonly Encoding utf8 = new UTF8Encoding(false, false);

        readonly bool tcp;
        readonly BilibiliLogin login;
        long roomId;
        WbiSigner signer;
        string buvid3;
        bool authenticated;

        public BilibiliFeed(NetworkRoom room, CommentStore store, Action<string> log, bool backupServer)
            : base(room, store, log, HeartbeatPeriodMs, IdlePeriodMs)
        {
            tcp = backupServer;
            string problem;
            login = BilibiliLogin.Read(BilibiliLogin.DefaultPath(), out problem);
            if (problem != null) Log(problem + "; reading the room without a login");
            else if (login != null) Log("logging in with the cookie file " + BilibiliLogin.FileName);
            if (login != null) buvid3 = login.Buvid3;
            Start();
        }

        protected override string RunSession()
        {
            string problem;
            if (roomId == 0 && !ResolveRoom(out problem)) return problem;
            if (signer == null && !GetSigningKeys(out problem)) return problem;
            if (buvid3 == null && !GetBuvid(out problem)) return problem;
            DanmuInfo info = GetDanmuInfo(out problem);
            if (info == null) return problem;
            string last = null;
            for (int i = 0; i < info.Hosts.Count && !Stopping; ++i)
            {
                authenticated = false;
                string ending = ReadFrom(info.Hosts[i], info.Token);
                if (authenticated || Stopping) return ending;
                last = ending;
                if (i + 1 < info.Hosts.Count) Report(ending + "; trying the next danmu server");
            }
            return info.Hosts.Count == 1 ? last : "no danmu server of the list took us; the last: " + last;
        }

        string Transport()
        {
            return tcp ? "raw TCP" : "WebSocket over TLS";
        }

        // One connection to `host`, from connect to close: why it ended.
        string ReadFrom(DanmuHost host, string token)
        {
            int port = tcp ? host.Port : host.WssPort;
            string where = host.Name + ":" + port.ToString(CultureInfo.InvariantCulture);
            string problem;
            NetConnection connection = Open(host.Name, port, !tcp, out problem);
            if (connection == null) return StepFailed(5, where + " (" + Transport() + "): " + problem);
            var sendGate = new object();
            WebSocketClient socket = null;
            Action<byte[]> send = packet =>
            {
                if (socket != null) socket.SendBinary(packet);
                else lock (sendGate) connection.Stream.Write(packet, 0, packet.Length);
            };
            var watchdog = new Watchdog(this, connection, () => send(Heartbeat()));
            int step = 5;
            try
            {
                if (!tcp)
                {
                    socket = new WebSocketClient(connection.Stream, connection.Reader);
                    socket.Open(port == 443 ? host.Name : where, "/sub",
                                new[] { "Origin: https://live.bilibili.com", "User-Agent: " + UserAgent });
                }
                step = 6;
                send(AuthPacket(token));
                while (true)
                {
                    byte[] data = tcp ? ReadPacket(connection.Reader) : ReadMessage(socket);
                    if (data == null)
                        return watchdog.Reason ?? (socket != null && socket.CloseCode != 0
                            ? "the danmu server closed the connection (WebSocket code " + socket.CloseCode + ")"
                            : "the danmu server closed the connection");
                    watchdog.Heard();
                    foreach (BilibiliPacket packet in BilibiliPacket.Split(data, 0, data.Length))
                        Take(packet, watchdog, where);
                    if (watchdog.Reason != null) return watchdog.Reason;
                }
            }
            catch (Exception e)
            {
                string why = watchdog.Reason ?? NetConnection.Describe(e);
                return authenticated ? why : StepFailed(step, where + ": " + why);
            }
            finally
            {
                watchdog.Dispose();
                Close(connection);
            }
        }

        // A WebSocket message's packets; null when the server closed.
        byte[] ReadMessage(WebSocketClient socket)
        {
            while (true)
            {
                WebSocketMessage message = socket.Receive();
                if (message == null) return null;
                if (!message.Text) return message.Data;
                Dropped("a text message (the danmu server sends its packets as binary ones)");
            }
        }

        // The raw stream's next packet; null at its end.
        static byte[] ReadPacket(ByteReader reader)
        {
            int first = reader.ReadByte();
            if (first < 0) return null;
            var head = new byte[4];
            head[0] = (byte)first;
            reader.ReadExactly(head, 1, 3);
            var packet = new byte[BilibiliPacket.LengthAt(head, 0)];
            Buffer.BlockCopy(head, 0, packet, 0, 4);
            reader.ReadExactly(packet, 4, packet.Length - 4);
            return packet;
        }

        byte[] AuthPacket(string token)
        {
            var body = new Dictionary<string, object> {
                { "uid", login != null ? login.Uid : 0L },
                { "roomid", roomId },
                { "protover", 2L },
                { "platform", "web" },
                { "type", 2L },
                { "key", token },
                { "buvid", buvid3 },
            };
            return BilibiliPacket.Encode(BilibiliPacket.VersionInteger, BilibiliPacket.OpAuth, Json.Write(body));
        }

        static byte[] Heartbeat()
        {
            return BilibiliPacket.Encode(BilibiliPacket.VersionInteger, BilibiliPacket.OpHeartbeat, "[object Object]");
        }

        void Take(BilibiliPacket packet, Watchdog watchdog, string where)
        {
            switch (packet.Operation)
            {
                case BilibiliPacket.OpAuthReply:
                    long? code = null;
                    try
                    {
                        code = JsonPath.Integer(JsonPath.Member(Json.Parse(utf8.GetString(packet.Body)), "code"));
                    }
                    catch (FormatException)
                    {
                    }
                    if (code == 0)
                    {
                        if (authenticated) return;
                        authenticated = true;
                        watchdog.LoggedIn();
                        GotIn("reading danmu from " + where + " (" + Transport() + ")");
                    }
                    else
                    {
                        watchdog.End(StepFailed(6, where + ": the danmu server refused the login" +
                                                   (code != null ? " (code " + code.Value.ToString(CultureInfo.InvariantCulture) + ")" : "")));
                    }
                    return;
                case BilibiliPacket.OpHeartbeatReply:
                    return;
                case BilibiliPacket.OpMessage:
                    if (packet.Version == BilibiliPacket.VersionBrotli)
                        Dropped("a brotli packet (version 3), though protover 2 asked for zlib");
                    else if (packet.Version != BilibiliPacket.VersionPlain && packet.Version != BilibiliPacket.VersionInteger)
                        Dropped("a packet of the unknown version " + packet.Version);
                    else
                        TakeCommands(packet.Body);
                    return;
                default:
                    Dropped("a packet of the unknown operation " + packet.Operation);
                    return;
            }
        }

        void TakeCommands(byte[] body)
        {
            object parsed;
            try
            {
                parsed = Json.Parse(utf8.GetString(body));
            }
            catch (FormatException e)
            {
                Dropped("a command that is not JSON (" + e.Message + ")");
                return;
            }
            // One command, or (so the documents say) an array of them.
            var commands = parsed as List<object>;
            if (commands == null) commands = new List<object> { parsed };
            for (int i = 0; i < commands.Count && i < MaxCommandsPerMessage && !Stopping; ++i)
            {
                string why = BilibiliCommands.Take(commands[i], Store);
                if (why != null) Dropped(why);
            }
        }
    }
}

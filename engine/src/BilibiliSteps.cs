// The HTTP steps of a Bilibili live room before its danmu connection, as
// the community's documents give them, each on a connection of its own
// over TLS within the HTTP time limit, its answer checked as JSON with
// "code" 0 (a code such as -352, the risk control, is logged with its
// message and the session tried again later):
//   1. room_init?id=ROOM: the long id of the room's number (a short id
//      resolves to the long one);
//   2. nav: the wbi keys (in the URLs of data.wbi_img; an answer for a
//      reader who is not logged in, code -101, still has them);
//   3. finger/spi: a buvid3 cookie (data.b_3), unless the login has one;
//   4. getDanmuInfo?id=LONG&type=0, wbi-signed (wts, w_rid), with the
//      buvid3 cookie (and SESSDATA when logged in): the token and the
//      danmu servers (data.token, data.host_list).
// Steps 5 and 6 (the connection and its authentication) are the feed's.
using System;
using System.Collections.Generic;
using System.Globalization;

namespace Quendo
{
    sealed partial class BilibiliFeed
    {
        public const string LiveApiHost = "api.live.bilibili.com";
        public const string MainApiHost = "api.bilibili.com";
        const int ApiPort = 443;
        const int MaxDanmuHosts = 8;
        const string UserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

        sealed class DanmuHost
        {
            public string Name;
            public int Port, WssPort;

            public override string ToString()
            {
                return Name;
            }
        }

        sealed class DanmuInfo
        {
            public string Token;
            public readonly List<DanmuHost> Hosts = new List<DanmuHost>();
        }

        static readonly string[] stepNames = {
            "",
            "room_init (the room's long id)",
            "nav (the wbi signing keys)",
            "finger/spi (a buvid3 cookie)",
            "getDanmuInfo (the danmu token and servers)",
            "connecting to the danmu server",
            "authenticating (operation 7)",
        };

        static string StepFailed(int step, string why)
        {
            return "step " + step + " of 6, " + stepNames[step] + ", failed: " + why;
        }

        bool ResolveRoom(out string problem)
        {
            var root = Api(1, LiveApiHost, "/room/v1/Room/room_init?id=" + Room.RoomId.ToString(CultureInfo.InvariantCulture),
                           false, out problem);
            if (root == null) return false;
            long? id = JsonPath.Integer(JsonPath.Member(JsonPath.Member(root, "data"), "room_id"));
            if (id == null || id <= 0)
            {
                problem = StepFailed(1, "the answer has no data.room_id");
                return false;
            }
            roomId = id.Value;
            if (roomId != Room.RoomId)
                Log("room " + Room.RoomId.ToString(CultureInfo.InvariantCulture) + " is the short id of room " +
                    roomId.ToString(CultureInfo.InvariantCulture));
            return true;
        }

        bool GetSigningKeys(out string problem)
        {
            var root = Api(2, MainApiHost, "/x/web-interface/nav", true, out problem);
            if (root == null) return false;
            object images = JsonPath.Member(JsonPath.Member(root, "data"), "wbi_img");
            string why;
            signer = WbiSigner.FromUrls(JsonPath.Text(JsonPath.Member(images, "img_url")),
                                        JsonPath.Text(JsonPath.Member(images, "sub_url")), out why);
            if (signer != null) return true;
            problem = StepFailed(2, why);
            return false;
        }

        bool GetBuvid(out string problem)
        {
            var root = Api(3, MainApiHost, "/x/frontend/finger/spi", false, out problem);
            if (root == null) return false;
            string value = JsonPath.Text(JsonPath.Member(JsonPath.Member(root, "data"), "b_3"));
            if (!IsCookieValue(value))
            {
                problem = StepFailed(3, "the answer has no usable data.b_3");
                return false;
            }
            buvid3 = value;
            return true;
        }

        DanmuInfo GetDanmuInfo(out string problem)
        {
            var parameters = new List<KeyValuePair<string, string>> {
                new KeyValuePair<string, string>("id", roomId.ToString(CultureInfo.InvariantCulture)),
                new KeyValuePair<string, string>("type", "0"),
            };
            long wts = (long)(DateTime.UtcNow - new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc)).TotalSeconds;
            var root = Api(4, LiveApiHost, "/xlive/web-room/v1/index/getDanmuInfo?" + signer.Sign(parameters, wts),
                           false, out problem);
            if (root == null)
            {
                // The keys change daily, and a refusal (-352, the risk
                // control) may mean they or the cookie went stale: the
                // next session fetches both anew (a login's cookie stays).
                signer = null;
                buvid3 = login != null ? login.Buvid3 : null;
                return null;
            }
            object data = JsonPath.Member(root, "data");
            var info = new DanmuInfo { Token = JsonPath.Text(JsonPath.Member(data, "token")) };
            var hosts = JsonPath.Member(data, "host_list") as List<object>;
            if (string.IsNullOrEmpty(info.Token) || hosts == null)
            {
                problem = StepFailed(4, "the answer has no data.token or data.host_list");
                return null;
            }
            foreach (object entry in hosts)
            {
                string name = JsonPath.Text(JsonPath.Member(entry, "host"));
                int port = Port(JsonPath.Member(entry, "port")), wssPort = Port(JsonPath.Member(entry, "wss_port"));
                if (name == null || NetworkRoomName.HostProblem(name) != null || (tcp ? port : wssPort) == 0) continue;
                info.Hosts.Add(new DanmuHost { Name = name.ToLowerInvariant(), Port = port, WssPort = wssPort });
                if (info.Hosts.Count == MaxDanmuHosts) break;
            }
            if (info.Hosts.Count == 0)
            {
                problem = StepFailed(4, "data.host_list names no danmu server with a " + (tcp ? "TCP" : "WSS") + " port");
                return null;
            }
            return info;
        }

        static int Port(object value)
        {
            long? port = JsonPath.Integer(value);
            return port >= 1 && port <= 65535 ? (int)port.Value : 0;
        }

        static bool IsCookieValue(string value)
        {
            return !string.IsNullOrEmpty(value) && value.Length <= 256 && BilibiliLogin.HoldsCookieCharactersOnly(value);
        }

        // The request headers for Bilibili's API hosts; the login's
        // cookies go only here.
        List<string> ApiHeaders()
        {
            var headers = new List<string> {
                "User-Agent: " + UserAgent,
                "Accept: application/json, text/plain, */*",
                "Referer: https://live.bilibili.com/",
            };
            var cookies = new List<string>();
            if (buvid3 != null) cookies.Add("buvid3=" + buvid3);
            if (login != null)
            {
                cookies.Add("SESSDATA=" + login.Sessdata);
                if (login.Uid > 0) cookies.Add("DedeUserID=" + login.Uid.ToString(CultureInfo.InvariantCulture));
            }
            if (cookies.Count > 0) headers.Add("Cookie: " + string.Join("; ", cookies.ToArray()));
            return headers;
        }

        // The JSON object a step's request answers, its status 200 and its
        // code 0 (or -101 where `notLoggedInIsFine`); null and why otherwise.
        Dictionary<string, object> Api(int step, string host, string target, bool notLoggedInIsFine, out string problem)
        {
            NetConnection connection = Open(host, ApiPort, true, out problem);
            if (connection == null)
            {
                problem = StepFailed(step, problem);
                return null;
            }
            HttpAnswer answer;
            try
            {
                using (var deadline = new Deadline(connection, HttpMs))
                {
                    try
                    {
                        answer = HttpGet.Send(connection, target, ApiHeaders());
                    }
                    catch (Exception e)
                    {
                        problem = StepFailed(step, deadline.Passed ? "no answer within " + NetConnection.Seconds(HttpMs)
                                                                   : NetConnection.Describe(e));
                        return null;
                    }
                }
            }
            finally
            {
                Close(connection);
            }
            if (answer.Status != 200)
            {
                problem = StepFailed(step, "the server answered HTTP " + answer.Status.ToString(CultureInfo.InvariantCulture));
                return null;
            }
            object parsed;
            try
            {
                parsed = Json.Parse(answer.Body);
            }
            catch (FormatException e)
            {
                problem = StepFailed(step, "the answer is not JSON (" + e.Message + ")");
                return null;
            }
            var root = JsonPath.Object(parsed);
            long? code = JsonPath.Integer(JsonPath.Member(root, "code"));
            if (root == null || code == null)
            {
                problem = StepFailed(step, "the answer is not a JSON object with a code");
                return null;
            }
            if (code != 0 && !(notLoggedInIsFine && code == -101))
            {
                string message = DanmuText.Clean(JsonPath.Text(JsonPath.Member(root, "message")) ??
                                                 JsonPath.Text(JsonPath.Member(root, "msg")));
                problem = StepFailed(step, "the server answered code " + code.Value.ToString(CultureInfo.InvariantCulture) +
                                           (message.Length > 0 ? " (\"" + TextRules.Clip(message, 200) + "\")" : ""));
                return null;
            }
            problem = null;
            return root;
        }
    }
}

// The small codecs of the danmu rooms: Bilibili's wbi signature (the
// documents' own examples), its commands, the login cookie file, and
// Douyu's STT text and frames.
using System;
using System.Collections.Generic;
using System.Text;
using NUnit.Framework;

namespace Quendo.Tests
{
    [TestFixture]
    public class DanmuCodecTests
    {
        static KeyValuePair<string, string> P(string key, string value)
        {
            return new KeyValuePair<string, string>(key, value);
        }

        [Test]
        public void WbiSignsAsTheDocumentsExamplesDo()
        {
            string problem;
            WbiSigner signer = WbiSigner.FromUrls("https://i0.hdslb.com/bfs/wbi/7cd084941338484aae1ad9425b84077c.png",
                                                  "https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png", out problem);
            Assert.AreEqual("ea1db124af3c7062474693fa704f4ff8", signer.MixinKey);
            Assert.AreEqual("foo=114&bar=514&zab=1919810&w_rid=8f6f2b5b3d485fe1886cec6a0be8c5d4&wts=1702204169",
                            signer.Sign(new[] { P("foo", "114"), P("bar", "514"), P("zab", "1919810") }, 1702204169));
            Assert.AreEqual("bar=%E4%BA%94%E4%B8%80%E5%9B%9B&baz=1919810&foo=one%20one%20four",
                            WbiSigner.Query(new[] { P("bar", "五一四"), P("baz", "1919810"), P("foo", "one one four") }));
            // !'()* are left out of what is signed, not of the query.
            string filtered = signer.Sign(new[] { P("q", "a!b'c(d)e*f") }, 1);
            string plain = signer.Sign(new[] { P("q", "abcdef") }, 1);
            Assert.AreEqual(plain.Substring(plain.IndexOf("&w_rid", StringComparison.Ordinal)),
                            filtered.Substring(filtered.IndexOf("&w_rid", StringComparison.Ordinal)));
            foreach (string url in new[] { null, "", "https://i0.hdslb.com/bfs/wbi/short.png", "https://x/7cd0849413384-4aae1ad9425b84077c.png" })
            {
                Assert.IsNull(WbiSigner.FromUrls(url, "https://i0.hdslb.com/bfs/wbi/4932caff0ff746eab6f01bf08b70ac45.png", out problem), url);
                StringAssert.Contains("no keys", problem);
            }
        }

        const string Danmu =
            "{\"cmd\":\"DANMU_MSG\",\"info\":[[0,1,25,16777215,1723979200649,-1312973962,0,\"0bc8acd0\",0,0,0,\"\",0,\"{}\",\"{}\"," +
            "{\"extra\":\"{\\\"content\\\":\\\"白花300块[热]\\\",\\\"id_str\\\":\\\"364b06e3c561af3d5921f1253d66c1d575\\\"}\",\"mode\":0," +
            "\"user\":{\"base\":{\"name\":\"tim1997\"},\"uid\":6088969}}],\"白花300块[热]\",[6088969,\"tim1997\",0,0,0,10000,1,\"\"]," +
            "[],[39,0,10512625,42523,2],[\"\",\"\"],0,0,null,{\"ct\":\"AFFF4206\",\"ts\":1723979200},0,0,null,null,0,1040,[49],null]}";

        static string Taken(CommentStore store)
        {
            var shown = new List<string>();
            foreach (Comment c in store.Snapshot()) shown.Add(c.User + "|" + c.Content + "|" + c.Id + "|" + c.UserKey);
            return string.Join("\n", shown.ToArray());
        }

        [Test]
        public void DanmuBecomeCommentsAndABanRemovesTheUsers()
        {
            var store = new CommentStore();
            var cases = new[] {
                new { Json = Danmu, Dropped = (string)null },
                new { Json = Danmu.Replace("\"DANMU_MSG\"", "\"DANMU_MSG:4:0:2:2:2:0\"").Replace("6088969", "0").Replace("tim1997", "折***")
                                  .Replace("364b06e3", "second"), Dropped = (string)null },
                new { Json = "{\"cmd\":\"DANMU_MSG\",\"info\":[[],\"\\u0007x\\uD800\",[5,\"a\\u0002b\"]]}", Dropped = (string)null },
                new { Json = "{\"cmd\":\"DANMU_MSG\",\"info\":[[],\"   \",[5,\"blank\"]]}", Dropped = (string)null },
                new { Json = "{\"cmd\":\"DANMU_MSG\",\"info\":[[],\"no sender\"]}", Dropped = "sender's name" },
                new { Json = "{\"cmd\":\"DANMU_MSG\",\"info\":{}}", Dropped = "its text" },
                new { Json = "{\"cmd\":\"SEND_GIFT\",\"data\":{}}", Dropped = (string)null },
                new { Json = "{\"info\":[]}", Dropped = "without a cmd" },
                new { Json = "[1,2]", Dropped = "without a cmd" },
            };
            foreach (var c in cases)
            {
                string dropped = BilibiliCommands.Take(Json.Parse(c.Json), store);
                if (c.Dropped == null) Assert.IsNull(dropped, c.Json);
                else StringAssert.Contains(c.Dropped, dropped ?? "(taken)", c.Json);
            }
            Assert.AreEqual("tim1997|白花300块[热]|364b06e3c561af3d5921f1253d66c1d575|6088969\n" +
                            "折***|白花300块[热]|secondc561af3d5921f1253d66c1d575|name:折***\n" +
                            "ab|x\uFFFD||5", Taken(store));

            store.Add(new Comment("tim1997", "again", null, "6088969"));
            store.Add(new Comment("other", "stays", null, "7"));
            // The documents' ban: uid as text at the root, a number in data.
            Assert.IsNull(BilibiliCommands.Take(Json.Parse(
                "{\"cmd\":\"ROOM_BLOCK_MSG\",\"data\":{\"dmscore\":30,\"operator\":2,\"uid\":6088969,\"uname\":\"tim1997\"}," +
                "\"uid\":\"6088969\",\"uname\":\"tim1997\"}"), store));
            Assert.IsNull(BilibiliCommands.Take(Json.Parse("{\"cmd\":\"ROOM_BLOCK_MSG\",\"data\":{\"uid\":0,\"uname\":\"折***\"}}"), store));
            StringAssert.Contains("naming no user", BilibiliCommands.Take(Json.Parse("{\"cmd\":\"ROOM_BLOCK_MSG\",\"data\":{}}"), store));
            Assert.AreEqual("ab|x\uFFFD||5\nother|stays||7", Taken(store));
        }

        [Test]
        public void TheLoginFileGivesItsCookiesAndNeverSaysAValue()
        {
            var cases = new[] {
                new { Text = "SESSDATA=abc%2C123*x; bili_jct=j; DedeUserID=42; buvid3=B3-x-infoc", Problem = (string)null, Uid = 42L },
                new { Text = "\uFEFFCookie: buvid3=B3\r\nSESSDATA = abc\r\n", Problem = (string)null, Uid = 0L },
                new { Text = "buvid3=B3; DedeUserID=42", Problem = "holds no SESSDATA", Uid = 0L },
                new { Text = "SESSDATA=se\u0001cret", Problem = "may not hold", Uid = 0L },
                new { Text = "SESSDATA=\"secret\"", Problem = "may not hold", Uid = 0L },
                new { Text = "SESSDATA=secret; buvid3=", Problem = "buvid3 is empty", Uid = 0L },
                new { Text = "SESSDATA=secret; DedeUserID=-4", Problem = "not a number", Uid = 0L },
            };
            foreach (var c in cases)
            {
                string problem;
                BilibiliLogin login = BilibiliLogin.Parse(c.Text, out problem);
                if (c.Problem == null)
                {
                    Assert.IsNull(problem, c.Text);
                    Assert.AreEqual(c.Uid, login.Uid, c.Text);
                    StringAssert.StartsWith("abc", login.Sessdata);
                    Assert.AreEqual(c.Text.Contains("B3-x") ? "B3-x-infoc" : "B3", login.Buvid3);
                    continue;
                }
                Assert.IsNull(login, c.Text);
                StringAssert.Contains(c.Problem, problem, c.Text);
                StringAssert.DoesNotContain("secret", problem, "a problem never shows the value");
            }
        }

        [Test]
        public void SttEscapesRoundTripAndBadEscapesAreRefused()
        {
            string message = Stt.Encode("type", "chatmsg", "nn", "a/b@c", "txt", "@A and @S stay text", "cid", "");
            Assert.AreEqual("type@=chatmsg/nn@=a@Sb@Ac/txt@=@AA and @AS stay text/cid@=/", message);
            string problem;
            Dictionary<string, string> items = Stt.Decode(message, out problem);
            Assert.AreEqual("a/b@c", items["nn"]);
            Assert.AreEqual("@A and @S stay text", items["txt"]);
            Assert.AreEqual("", items["cid"]);
            // A nested value stays one value, unescaped once.
            items = Stt.Decode("type@=x/list@=eid@AA=1@ASetp@AA=2@AS/type@=last/", out problem);
            Assert.AreEqual("eid@A=1@Setp@A=2@S", items["list"]);
            Assert.AreEqual("last", items["type"], "a key given twice keeps its last value");
            foreach (string bad in new[] { "type@=chatmsg/nn@=a@xb/", "type@=chatmsg/txt@=ends with @", "noseparator/", "a@Z@=b/" })
            {
                Assert.IsNull(Stt.Decode(bad, out problem), bad);
                Assert.IsNotNull(problem, bad);
            }
        }

        [Test]
        public void DouyuFramesCarryTwoEqualLengthsTheTypeAndANul()
        {
            byte[] frame = DouyuFrame.Encode("type@=mrkl/", DouyuFrame.ClientType);
            Assert.AreEqual("14-00-00-00-14-00-00-00-B1-02-00-00-" + BitConverter.ToString(Encoding.ASCII.GetBytes("type@=mrkl/")) + "-00",
                            BitConverter.ToString(frame));
            Assert.AreEqual(frame.Length, DouyuFrame.SizeAt(frame, 0));
            Assert.AreEqual(689, DouyuFrame.TypeAt(frame, 0));
            var cases = new[] {
                new { Header = new byte[] { 9, 0, 0, 0, 10, 0, 0, 0, 0xB2, 2, 0, 0 }, Fault = "two lengths differ" },
                new { Header = new byte[] { 8, 0, 0, 0, 8, 0, 0, 0, 0xB2, 2, 0, 0 }, Fault = "not 9 to" },
                new { Header = new byte[] { 1, 0, 0x10, 0, 1, 0, 0x10, 0, 0xB2, 2, 0, 0 }, Fault = "not 9 to" },
                new { Header = new byte[] { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xB2, 2, 0, 0 }, Fault = "not 9 to" },
            };
            foreach (var c in cases)
            {
                var fault = Assert.Throws<WireException>(() => DouyuFrame.SizeAt(c.Header, 0));
                StringAssert.Contains(c.Fault, fault.Message);
            }
        }
    }
}

// Bilibili live and Douyu rooms through Command, against the stand-ins of
// danmu_servers.py on their own host names: each test runs its inner half
// (DanmuLoopback.DISABLED_...) under scripts/danmu-loopback, where
// api.live.bilibili.com, api.bilibili.com, the danmu hosts and
// danmuproxy.douyu.com are 127.0.0.1 behind a test CA that a throwaway Mono
// store trusts. A source with "show_size" 1 shows the room's newest danmu.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <code_point_decoding.h>

#include "danmu_servers.h"
#include "engine_harness.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using danmu_test::Json;

const std::u16string kNone = u"NONE";
const char kDanmuHost[] = "hw-sh-live-comet-01.chat.bilibili.com";

std::u16string U16(const std::string& utf8) { return code_point_decoding::Utf8ToUtf16(utf8); }

std::map<std::string, std::u16string> Newest(const std::string& room, const std::u16string& backup = u"0") {
  return {{"room_name", U16(room)},        {"show_second", u"1"},     {"show_size", u"1"},
          {"thanks_string", u"$user$|$content$"}, {"no_thanks_string", kNone}, {"is_backup_server", backup}};
}

// The outer test: the inner one in the loopback namespaces, in a process
// of its own (one runtime per process).
void RunInner(const char* name) {
  std::string output;
  const bool passed = danmu_test::RunInLoopback(std::string("DanmuLoopback.DISABLED_") + name, &output, 120s);
  EXPECT_TRUE(passed) << output;
}

#define DANMU_TEST(Name)                       \
  TEST(DanmuRooms, Name) { RunInner(#Name); } \
  TEST_F(DanmuLoopback, DISABLED_##Name)

class DanmuLoopback : public EngineTest {
 protected:
  void SetUp() override {
    // Every time limit of the feeds at 3 s, heartbeats at half of it.
    setenv("QUENDO_DANMU_TIMEOUT_MS", "3000", 1);
    EngineTest::SetUp();
    ASSERT_TRUE(servers_.Start(Idle())) << servers_.Problem();
  }
  void TearDown() override {
    if (HasFailure()) {
      const std::vector<std::string> lines = LogLines();
      for (size_t i = lines.size() > 150 ? lines.size() - 150 : 0; i < lines.size(); ++i)
        std::printf("engine log: %.400s\n", lines[i].c_str());
      for (const Json& e : servers_.Events()) std::printf("server: %.300s\n", e.dump().c_str());
      std::fflush(stdout);
    }
    EngineTest::TearDown();
    servers_.Stop();
  }
  // Takes the engine's messages and reads the servers' events, so their
  // output never fills up and stalls them.
  danmu_test::Idle Idle() {
    return [this] {
      Pump();
      servers_.Mark();
    };
  }
  bool Until(const std::function<bool()>& done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "never came: " << what;
        return false;
      }
      Idle()();
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
  void Shows(int32_t id, const std::string& text, const char* what) {
    const std::u16string wanted = U16(text);
    Until([&] { return LastShown(id) == wanted; }, what);
  }
  std::vector<std::u16string> NextPicks(int32_t id, size_t picks) {
    const size_t before = MessagesWith(1, id).size();
    Until([&] { return MessagesWith(1, id).size() >= before + picks; }, "more picks");
    std::vector<std::u16string> texts = Texts(1, id);
    return std::vector<std::u16string>(texts.begin() + static_cast<long>(before), texts.end());
  }
  // The next event of `name` from `since`, whose `key` is `value` when given.
  const Json* Event(const std::string& name, size_t since = 0, const std::string& key = "",
                    const Json& value = nullptr, std::chrono::milliseconds limit = 20s) {
    return servers_.WaitFor(
        [&](const Json& e) {
          return e.value("event", "") == name && (key.empty() || (e.contains(key) && e[key] == value));
        },
        limit, Idle(), since);
  }
  const Json* Authenticated(size_t since = 0) { return Event("auth", since, "ok", true); }
  void Danmu(const Json& fields) {
    Json c = fields;
    c["do"] = "danmu";
    servers_.Command(c, Idle());
  }
  void Say(const std::string& user, const std::string& text, int uid = 0) {
    Danmu({{"user", user}, {"text", text}, {"uid", uid}});
  }
  // The HTTP request to `path` from `since` on.
  const Json* Request(const std::string& path, size_t since = 0, std::chrono::milliseconds limit = 20s) {
    return Event("http", since, "path", path, limit);
  }
  bool LogHasAfter(size_t from, const std::string& part) {
    const std::vector<std::string> lines = LogLines();
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return true;
    return false;
  }
  void WaitForLog(const std::string& part, const char* what, size_t from = 0) {
    Until([&] { return LogHasAfter(from, part); }, what + std::string(": ") + part);
  }

  danmu_test::DanmuServers servers_;
};

DANMU_TEST(BilibiliFollowsTheDocumentedStepsAndShowsDanmu) {
  const int32_t id = StartSource(Newest("bilibili:76"));
  const Json* auth = Authenticated();
  ASSERT_NE(auth, nullptr) << "the danmu server's authentication";
  // The steps in their order, each answered with its code.
  std::vector<std::string> paths;
  for (const Json& e : servers_.Events())
    if (e.value("event", "") == "http") paths.push_back(e["path"].get<std::string>() + " " + std::to_string(e["code"].get<int>()));
  EXPECT_EQ(paths, (std::vector<std::string>{"/room/v1/Room/room_init 0", "/x/web-interface/nav -101",
                                             "/x/frontend/finger/spi 0", "/xlive/web-room/v1/index/getDanmuInfo 0"}));
  const Json* info = Request("/xlive/web-room/v1/index/getDanmuInfo");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ((*info)["query"]["id"], "14073662") << "the long id of short id 76";
  EXPECT_EQ((*info)["query"]["type"], "0");
  EXPECT_TRUE((*info)["query"].contains("w_rid") && (*info)["query"].contains("wts"));
  EXPECT_EQ((*info)["cookies"], Json::array({"buvid3"})) << "the buvid3 of finger/spi, no login";
  EXPECT_EQ((*info)["referer"], "https://live.bilibili.com/");
  const Json& body = (*auth)["body"];
  EXPECT_EQ(body["uid"], 0);
  EXPECT_EQ(body["roomid"], 14073662);
  EXPECT_EQ(body["protover"], 2);
  EXPECT_EQ(body["platform"], "web");
  EXPECT_EQ(body["type"], 2);
  EXPECT_TRUE(body["buvid"].is_string() && body["buvid"].get<std::string>().find("infoc") != std::string::npos);
  EXPECT_EQ((*auth)["operation"], 7);
  EXPECT_EQ((*auth)["host"], kDanmuHost);
  const Json* beat = Event("heartbeat");
  ASSERT_NE(beat, nullptr) << "a heartbeat at once after the login";
  EXPECT_EQ((*beat)["body"], "[object Object]");

  Say("折***", "你好，弹幕 🎉");
  Shows(id, "折***|你好，弹幕 🎉", "a danmu of an anonymous reader's masked name");
  Danmu({{"user", "小明"}, {"text", "压缩的\u0007弹幕"}, {"uid", 42}, {"bundle", true}, {"cmd", "DANMU_MSG:4:0:2:2:2:0"}});
  Shows(id, "小明|压缩的 弹幕", "a zlib bundle whose cmd has a suffix, its control character a space");
  EXPECT_TRUE(LogHas("room 76 is the short id of room 14073662"));
  EXPECT_TRUE(LogHas(std::string("reading danmu from ") + kDanmuHost + ":443 (WebSocket over TLS)"));
  // More heartbeats follow (at half the test's time limit here).
  const size_t mark = servers_.Mark();
  EXPECT_NE(Event("heartbeat", mark), nullptr);
  EXPECT_EQ(Event("cookie_to_danmu_host", 0, "", nullptr, 10ms), nullptr);

  // The stand-in refuses what the engine did right: unsigned, it answers -352.
  const std::string tls = getenv("DANMU_TLS_DIR");
  const std::string probe =
      "timeout 10 /usr/bin/python3 -c \"import json, ssl, urllib.request; "
      "c = ssl.create_default_context(cafile='" + tls + "/ca.crt'); "
      "print(json.load(urllib.request.urlopen('https://api.live.bilibili.com/xlive/web-room/v1/index/"
      "getDanmuInfo?id=14073662&type=0', context=c))['code'])\"";
  FILE* pipe = popen(probe.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char answer[64] = {};
  std::fgets(answer, sizeof answer, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(answer), "-352\n") << "an unsigned getDanmuInfo";
}

DANMU_TEST(ABanRemovesTheUsersDanmuAndTheScreenShowsAnotherAtOnce) {
  const int32_t id = StartSource(Newest("bilibili:5440"));
  ASSERT_NE(Authenticated(), nullptr);
  Say("甲", "one", 1);
  Say("乙", "two", 2);
  Say("甲", "three", 1);
  Shows(id, "甲|three", "the newest danmu");
  // The next pick an hour away: the banned user's danmu leaves the screen at once all the same.
  std::map<std::string, std::u16string> hourly = Newest("bilibili:5440");
  hourly["show_second"] = u"3600";
  Command(SetCommand(id, hourly));
  servers_.Command({{"do", "ban"}, {"uid", 1}, {"uname", "甲"}}, Idle());
  Shows(id, "乙|two", "the newest after 甲's ban, at once");
  Command(SetCommand(id, Newest("bilibili:5440")));
  for (const std::u16string& shown : NextPicks(id, 2)) EXPECT_EQ(shown, u"乙|two") << "甲's danmu are gone";
}

DANMU_TEST(FallsBackToTheNextHostAndReadsOverTcpWithTheBackupServer) {
  servers_.Command({{"do", "hosts"},
                    {"list", Json::array({{{"host", "broadcastlv.chat.bilibili.com"}, {"port", 2243}, {"wss_port", 4443}},
                                          {{"host", kDanmuHost}, {"port", 2243}, {"wss_port", 443}}})}},
                   Idle());
  const int32_t id = StartSource(Newest("bilibili:5440"));
  const Json* auth = Authenticated();
  ASSERT_NE(auth, nullptr);
  EXPECT_EQ((*auth)["host"], kDanmuHost) << "the second host, the first refusing";
  EXPECT_TRUE(LogHas("broadcastlv.chat.bilibili.com:4443 (WebSocket over TLS): the connection was refused; trying the next danmu server"));

  // The same room with "is_backup_server" 1: a connection of its own, raw TCP.
  const size_t mark = servers_.Mark();
  const int32_t tcp = StartSource(Newest("bilibili:5440", u"1"));
  const Json* tcpAuth = Authenticated(mark);
  ASSERT_NE(tcpAuth, nullptr);
  EXPECT_EQ((*tcpAuth)["transport"], "tcp");
  EXPECT_EQ((*tcpAuth)["body"]["roomid"], 5440);
  ASSERT_NE(Event("heartbeat", mark, "transport", "tcp"), nullptr);
  Say("观众", "两条路 🛣");
  Shows(id, "观众|两条路 🛣", "over WebSocket");
  Shows(tcp, "观众|两条路 🛣", "over TCP");
  EXPECT_TRUE(LogHas("(raw TCP)"));
}

DANMU_TEST(EveryStepsFaultIsLoggedWithItsStepAndTriedAgain) {
  struct Case {
    Json answer;  // a scripted answer ({"path", "body"/"status"/"delay"}) or an auth reply
    std::string logged;
  } cases[] = {
      {{{"path", "/room/v1/Room/room_init"}, {"body", "<html>风控</html>"}},
       "step 1 of 6, room_init (the room's long id), failed: the answer is not JSON"},
      {{{"path", "/room/v1/Room/room_init"}, {"body", R"({"code":60004,"message":"直播间不存在"})"}},
       "room_init (the room's long id), failed: the server answered code 60004 (\"直播间不存在\")"},
      {{{"path", "/room/v1/Room/room_init"}, {"body", R"({"code":0,"data":{"room_id":"x"}})"}},
       "the answer has no data.room_id"},
      {{{"path", "/x/web-interface/nav"}, {"status", 412}, {"body", "{}"}},
       "step 2 of 6, nav (the wbi signing keys), failed: the server answered HTTP 412"},
      {{{"path", "/x/web-interface/nav"}, {"body", R"({"code":-101,"data":{}})"}}, "its wbi_img URLs hold no keys"},
      {{{"path", "/x/frontend/finger/spi"}, {"body", std::string((1 << 20) + 1, ' ')}},
       "step 3 of 6, finger/spi (a buvid3 cookie), failed: the answer is larger than 1048576 bytes"},
      {{{"path", "/x/frontend/finger/spi"}, {"delay", 6}, {"body", "{}"}}, "failed: no answer within 3 s"},
      {{{"path", "/xlive/web-room/v1/index/getDanmuInfo"}, {"body", R"({"code":-352,"message":"-352","ttl":1})"}},
       "step 4 of 6, getDanmuInfo (the danmu token and servers), failed: the server answered code -352 (\"-352\")"},
      {{{"path", "/xlive/web-room/v1/index/getDanmuInfo"}, {"body", "[1]"}}, "not a JSON object with a code"},
      {{{"path", "/xlive/web-room/v1/index/getDanmuInfo"},
        {"body", R"({"code":0,"data":{"token":"t","host_list":[{"host":"bad host","wss_port":443}]}})"}},
       "data.host_list names no danmu server"},
      {{{"path", "/xlive/web-room/v1/index/getDanmuInfo"},
        {"headers", {{"Transfer-Encoding", "chunked"}}}, {"body", "5\r\n{\"cod"}},
       "getDanmuInfo (the danmu token and servers), failed: the connection ended"},
      {{{"reply", {{"code", -101}}}}, "step 6 of 6, authenticating (operation 7), failed: " + std::string(kDanmuHost) +
                                          ":443: the danmu server refused the login (code -101)"},
  };
  int room = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    Json command = c.answer;
    command["do"] = c.answer.contains("reply") ? "auth_reply" : "answer";
    servers_.Command(command, Idle());
    const size_t logFrom = LogLines().size(), mark = servers_.Mark();
    const int32_t id = StartSource(Newest("bilibili:" + std::to_string(++room)));
    WaitForLog(c.logged, "the step's failure");
    WaitForLog("; trying again", "the retry", logFrom);
    EXPECT_NE(Authenticated(mark), nullptr) << "the next session gets in";
    Say("观众", "恢复了");
    Shows(id, "观众|恢复了", "a danmu after the fault");
    Command(u"stop:" + IdText(id));
  }
}

DANMU_TEST(BadPacketsCloseTheConnectionOrAreDroppedWithALogLine) {
  const int32_t id = StartSource(Newest("bilibili:5440"));
  ASSERT_NE(Authenticated(), nullptr);
  // Packets as hex: a header (length, 16, version, operation, 1) and a body.
  auto packet = [](uint32_t length, int headerLength, int version, uint32_t operation, const std::string& body) {
    char head[40];
    std::snprintf(head, sizeof head, "%08x%04x%04x%08x00000001", length, headerLength, version, operation);
    std::string hex = head;
    for (unsigned char ch : body) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", ch);
      hex += two;
    }
    return hex;
  };
  auto plain = [&](int version, uint32_t operation, const std::string& body) {
    return packet(static_cast<uint32_t>(16 + body.size()), 16, version, operation, body);
  };
  struct Case {
    std::string hex;
    std::string logged;
    bool closes;
  } cases[] = {
      {"000000", "a message ends inside a packet's header", true},
      {packet(2u << 20, 16, 0, 5, "{}"), "a packet of 2097152 bytes is larger than 1048576", true},
      {packet(20, 8, 0, 5, "{}xx"), "a packet's header length 8 is not 16 to its length 20", true},
      {plain(0, 9, "{}"), "dropped a packet of the unknown operation 9", false},
      {plain(3, 5, "brotli"), "dropped a brotli packet (version 3)", false},
      {plain(7, 5, "{}"), "dropped a packet of the unknown version 7", false},
      {plain(0, 5, "{not json"), "dropped a command that is not JSON", false},
      {plain(0, 5, R"({"cmd":"DANMU_MSG","info":[[]]})"), "dropped a DANMU_MSG without its text", false},
      {plain(0, 5, R"([{"cmd":"SEND_GIFT"},{"no":"cmd"}])"), "dropped a command without a cmd", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    const size_t mark = servers_.Mark();
    servers_.Command({{"do", "raw"}, {"hex", c.hex}}, Idle());
    WaitForLog(c.logged, "the fault's log line");
    if (c.closes) EXPECT_NE(Authenticated(mark), nullptr) << "a new connection after the fault";
    else EXPECT_EQ(Event("connected", mark, "", nullptr, 10ms), nullptr) << "the connection stays";
    const std::string text = "恢复 " + std::to_string(++n);
    Say("观众", text);
    Shows(id, "观众|" + text, "a danmu after the fault");
  }
  // Bundles the servers make: each closes the connection, and the next one reads on.
  const std::pair<const char*, const char*> bundles[] = {
      {"bomb", "a zlib stream inflates to more than 8388608 bytes"},
      {"nested", "a bundle holds another bundle"},
      {"checksum", "a zlib stream's checksum does not match"},
      {"garbage", "a zlib stream's deflate data is broken"},
  };
  for (const auto& [kind, logged] : bundles) {
    SCOPED_TRACE(kind);
    const size_t mark = servers_.Mark();
    servers_.Command({{"do", "raw_bundle"}, {"kind", kind}}, Idle());
    WaitForLog(logged, "the bundle's fault");
    EXPECT_NE(Authenticated(mark), nullptr) << "a new connection after the fault";
    const std::string text = "恢复 " + std::string(kind);
    Say("观众", text);
    Shows(id, "观众|" + text, "a danmu after the fault");
  }
}

DANMU_TEST(ComesBackAfterTheServersAreKilledOrFrozen) {
  const int32_t id = StartSource(Newest("bilibili:5440"));
  ASSERT_NE(Authenticated(), nullptr);
  Say("观众", "之前");
  Shows(id, "观众|之前", "a danmu");

  servers_.Stop();
  WaitForLog("; trying again", "the lost connection");
  ASSERT_TRUE(servers_.Start(Idle())) << servers_.Problem();
  ASSERT_NE(Authenticated(), nullptr) << "a session with the new servers (fresh buvid3 and token)";
  Say("观众", "重启之后");
  Shows(id, "观众|重启之后", "a danmu after the restart");
  EXPECT_EQ(LastShown(id), u"观众|重启之后");

  const size_t logFrom = LogLines().size();
  servers_.Signal(SIGSTOP);
  WaitForLog("the server sent nothing for 3 s", "the frozen server found out", logFrom);
  servers_.Signal(SIGCONT);
  const size_t mark = servers_.Mark();
  ASSERT_NE(Authenticated(mark), nullptr) << "a session after SIGCONT";
  Say("观众", "解冻");
  Shows(id, "观众|解冻", "a danmu after the freeze");
}

DANMU_TEST(TheLoginCookieGoesOnlyToTheApiHostsAndIsNeverLogged) {
  const std::string secret = "sEcReT77%2C1735689600%2Cabc*11";
  std::ofstream(dir_ + "/plugins/MiravoQuendo/bilibili-cookie.txt")
      << "Cookie: SESSDATA=" << secret << "; bili_jct=j; DedeUserID=4242; buvid3=LOGIN-BUVID3infoc\n";
  servers_.Command({{"do", "login_buvid"}, {"buvid", "LOGIN-BUVID3infoc"}}, Idle());
  const int32_t id = StartSource(Newest("bilibili:5440"));
  const Json* auth = Authenticated();
  ASSERT_NE(auth, nullptr);
  EXPECT_EQ((*auth)["body"]["uid"], 4242) << "the login's uid";
  EXPECT_EQ((*auth)["body"]["buvid"], "LOGIN-BUVID3infoc");
  EXPECT_EQ(Request("/x/frontend/finger/spi", 0, 10ms), nullptr) << "the login's buvid3 needs no finger/spi";
  const Json* nav = Request("/x/web-interface/nav");
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ((*nav)["code"], 0) << "nav for a logged-in reader";
  for (const Json& e : servers_.Events())
    if (e.value("event", "") == "http") EXPECT_EQ(e["sessdata"], secret) << e["path"];
  EXPECT_EQ(Event("cookie_to_danmu_host", 0, "", nullptr, 10ms), nullptr) << "no cookie goes to a danmu host";
  Say("真名观众", "登录后看得到名字", 77);
  Shows(id, "真名观众|登录后看得到名字", "a danmu with its sender's name");
  EXPECT_TRUE(LogHas("logging in with the cookie file bilibili-cookie.txt"));
  for (const std::string& line : LogLines()) {
    EXPECT_EQ(line.find("sEcReT77"), std::string::npos) << line;
    EXPECT_EQ(line.find("LOGIN-BUVID3"), std::string::npos) << line;
  }

  // A cookie file it cannot use: logged (without its value), the room read anonymously.
  Command(u"stop:" + IdText(id));
  std::ofstream(dir_ + "/plugins/MiravoQuendo/bilibili-cookie.txt") << "SESSDATA=bad\x01" << secret << "\n";
  const size_t mark = servers_.Mark();
  StartSource(Newest("bilibili:5441"));
  const Json* anonymous = Authenticated(mark);
  ASSERT_NE(anonymous, nullptr);
  EXPECT_EQ((*anonymous)["body"]["uid"], 0);
  EXPECT_TRUE(LogHas("the cookie file's SESSDATA holds a character a cookie may not hold; reading the room without a login"));
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find("sEcReT77"), std::string::npos) << line;
}

DANMU_TEST(DouyuLogsInJoinsTheGroupAndShowsChat) {
  const int32_t id = StartSource(Newest("douyu:9999"));
  const Json* login = Event("douyu", 0, "kind", 689);
  ASSERT_NE(login, nullptr);
  EXPECT_EQ((*login)["items"], Json({{"type", "loginreq"}, {"roomid", "9999"}}));
  EXPECT_EQ((*login)["nul"], true);
  EXPECT_EQ((*login)["lengths_equal"], true);
  const Json* join = servers_.WaitFor(
      [](const Json& e) { return e.value("event", "") == "douyu" && e["items"].value("type", "") == "joingroup"; }, 20s, Idle());
  ASSERT_NE(join, nullptr) << "joingroup after loginres";
  EXPECT_EQ((*join)["items"], Json({{"type", "joingroup"}, {"rid", "9999"}, {"gid", "-9999"}}));
  ASSERT_NE(servers_.WaitFor([](const Json& e) { return e.value("event", "") == "douyu" && e["items"].value("type", "") == "mrkl"; },
                             20s, Idle()),
            nullptr)
      << "the heartbeat mrkl";
  const Json* connected = Event("connected", 0, "transport", "douyu");
  ASSERT_NE(connected, nullptr);
  EXPECT_EQ((*connected)["origin"], "https://www.douyu.com");
  WaitForLog("joined (reading danmu from danmuproxy.douyu.com)", "the join's log line");

  servers_.Command({{"do", "douyu_chat"}, {"rid", "9999"}, {"nn", "鱼丸@小/号"}, {"txt", "斗鱼 🐟 弹幕/@A"}, {"cid", "c1"}}, Idle());
  Shows(id, "鱼丸@小/号|斗鱼 🐟 弹幕/@A", "a chatmsg, its escapes undone");
  // One frame split over two WebSocket messages (inside its header and
  // inside its text), and two frames in one.
  servers_.Command({{"do", "douyu_chat"}, {"rid", "9999"}, {"nn", "分开"}, {"txt", "两段"}, {"split", 7}}, Idle());
  Shows(id, "分开|两段", "a frame over two messages, cut in its header");
  servers_.Command({{"do", "douyu_chat"}, {"rid", "9999"}, {"nn", "又分开"}, {"txt", "汉字中间"}, {"split", 50}}, Idle());
  Shows(id, "又分开|汉字中间", "a frame over two messages, cut in a character");
  servers_.Command({{"do", "douyu_chats"},
                    {"chats", {{{"rid", "9999"}, {"nn", "一"}, {"txt", "第一条"}}, {{"rid", "9999"}, {"nn", "二"}, {"txt", "第二条"}}}}},
                   Idle());
  Shows(id, "二|第二条", "two frames in one message");
  servers_.Command({{"do", "douyu_chat"}, {"rid", "1234"}, {"nn", "别的房间"}, {"txt", "不是这里的"}}, Idle());
  for (const std::u16string& shown : NextPicks(id, 2)) EXPECT_EQ(shown, u"二|第二条") << "not the other room's";

  servers_.Stop();
  WaitForLog("; trying again", "the lost connection");
  ASSERT_TRUE(servers_.Start(Idle())) << servers_.Problem();
  ASSERT_NE(Event("douyu", 0, "kind", 689), nullptr) << "a new login after the restart";
  ASSERT_NE(servers_.WaitFor([](const Json& e) { return e.value("event", "") == "douyu" && e["items"].value("type", "") == "joingroup"; },
                             20s, Idle()),
            nullptr);
  servers_.Command({{"do", "douyu_chat"}, {"rid", "9999"}, {"nn", "回来"}, {"txt", "又连上了"}}, Idle());
  Shows(id, "回来|又连上了", "a chatmsg after the restart");
}

DANMU_TEST(DouyuBadFramesCloseOrAreDroppedWithALogLine) {
  const int32_t id = StartSource(Newest("douyu:9999"));
  ASSERT_NE(servers_.WaitFor([](const Json& e) { return e.value("event", "") == "douyu" && e["items"].value("type", "") == "joingroup"; },
                             20s, Idle()),
            nullptr);
  auto frame = [](const std::string& message, int type, bool nul, int secondLengthDelta = 0) {
    const std::string body = message + (nul ? std::string(1, '\0') : std::string());
    const uint32_t length = static_cast<uint32_t>(8 + body.size());
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(length >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((length + secondLengthDelta) >> (8 * i));
    bytes += static_cast<char>(type & 0xFF);
    bytes += static_cast<char>(type >> 8);
    bytes += std::string(2, '\0') + body;
    std::string hex;
    for (unsigned char ch : bytes) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", ch);
      hex += two;
    }
    return hex;
  };
  struct Case {
    std::string hex;
    std::string logged;
    bool closes;
  } cases[] = {
      {frame("type@=chatmsg/rid@=9999/nn@=a/txt@=b/", 690, true, 1), "a frame's two lengths differ", true},
      {"0000200000002000b20200", "a frame's length 2097152 is not 9 to 1048576", true},
      {frame("type@=chatmsg/rid@=9999/nn@=a/txt@=b/", 689, true), "dropped a frame of the type 689", false},
      {frame("type@=chatmsg/rid@=9999/nn@=a/txt@=b/", 690, false), "dropped a frame that does not end with a NUL", false},
      {frame("type@=chatmsg/rid@=9999/nn@=a@xb/txt@=b/", 690, true), "neither \"@A\" nor \"@S\"", false},
      {frame("type@=chatmsg/rid@=9999/nn/txt@=b/", 690, true), "an STT item without \"@=\"", false},
      {frame("type@=chatmsg/rid@=9999/nn@=a/", 690, true), "dropped a chatmsg without its nn or txt", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    const size_t mark = servers_.Mark();
    servers_.Command({{"do", "douyu_raw"}, {"messages", {c.hex}}}, Idle());
    WaitForLog(c.logged, "the fault's log line");
    auto joined = [&] {
      return servers_.WaitFor([](const Json& e) { return e.value("event", "") == "douyu" && e["items"].value("type", "") == "joingroup"; },
                              c.closes ? 20s : 10ms, Idle(), mark);
    };
    if (c.closes) EXPECT_NE(joined(), nullptr) << "a new connection after the fault";
    else EXPECT_EQ(joined(), nullptr) << "the connection stays";
    const std::string text = "恢复 " + std::to_string(++n);
    servers_.Command({{"do", "douyu_chat"}, {"rid", "9999"}, {"nn", "观众"}, {"txt", text}}, Idle());
    Shows(id, "观众|" + text, "a chatmsg after the fault");
  }
}

DANMU_TEST(FloodsStayWithinTheStoreAndCommandsStillAnswer) {
  const int32_t bilibili = StartSource(Newest("bilibili:5440"));
  const int32_t douyu = StartSource(Newest("douyu:9999"));
  ASSERT_NE(Authenticated(), nullptr);
  ASSERT_NE(servers_.WaitFor([](const Json& e) { return e.value("event", "") == "douyu" && e["items"].value("type", "") == "joingroup"; },
                             20s, Idle()),
            nullptr);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const size_t mark = servers_.Mark();
  servers_.Command({{"do", "flood"}, {"count", 150000}, {"per", 100}}, Idle(), false);
  servers_.Command({{"do", "douyu_flood"}, {"count", 150000}, {"per", 100}, {"rid", "9999"}}, Idle(), false);
  std::chrono::milliseconds slowest{0};
  while (servers_.WaitFor([&](const Json& e) { return e.value("event", "") == "done" && e.value("do", "") == "douyu_flood"; },
                          50ms, Idle(), mark) == nullptr) {
    const auto asked = std::chrono::steady_clock::now();
    Command(SetCommand(bilibili, Newest("bilibili:5440")));
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked));
  }
  Shows(bilibili, "观众99|flood 149999", "the flood's last danmu");
  Shows(douyu, "观众99|flood 149999", "the flood's last chatmsg");
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(slowest, 1000ms) << "Command waits for no connection";
  // Two full stores of 100,000 short danmu are some tens of MB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 400 * 1024) << "kB of peak memory";
}

DANMU_TEST(StopAndQuitEndAConnectionAtOnce) {
  const int32_t id = StartSource(Newest("bilibili:5440"));
  ASSERT_NE(Authenticated(), nullptr);
  size_t mark = servers_.Mark();
  Command(u"stop:" + IdText(id));
  EXPECT_NE(Event("disconnected", mark, "transport", "wss", 5s), nullptr) << "stop: closes the danmu connection";
  // A request that the server holds back: quit does not wait for its answer.
  servers_.Command({{"do", "answer"}, {"path", "/room/v1/Room/room_init"}, {"delay", 60}, {"body", "{}"}}, Idle());
  setenv("QUENDO_DANMU_TIMEOUT_MS", "600000", 1);
  mark = servers_.Mark();
  StartSource(Newest("bilibili:7000"));
  ASSERT_NE(Request("/room/v1/Room/room_init", mark), nullptr);
  const auto asked = std::chrono::steady_clock::now();
  Command(u"quit");
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "quit ends the held request";
  EXPECT_FALSE(LogHas("bilibili:7000: step")) << "nothing is logged after quit";
}

TEST_F(EngineTest, DanmuRoomNamesAreCheckedLikeTheOthers) {
  const char* names[] = {"bilibili:", "bilibili:abc", "bilibili:0", "bilibili:12a", "bilibili:1234567890123456",
                         "douyu:", "douyu:-5", "douyu:9 9", "douyu:٣"};
  for (const char* name : names) {
    ClearMessages();
    const int32_t id = StartSource(Newest(name));
    PumpUntil([&] { return LogHas("nothing is shown"); }, name);
    EXPECT_TRUE(Texts(1, id).empty()) << name;
    if (std::string(name) == "douyu:-5")
      EXPECT_TRUE(LogHas("the Douyu room of \"douyu:-5\" must be the number of its address (1 to 15 digits, not 0)"));
    Command(u"stop:" + IdText(id));
  }
}

}  // namespace
}  // namespace engine_test

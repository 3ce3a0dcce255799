// Network rooms through Command: the engine's IRC client against a scripted
// server of the test's own (Twitch's lines: tags, moderation, RECONNECT,
// PING, faults and bad input) and against Debian's ngircd and inspircd,
// plain and over TLS with a test CA, all on 127.0.0.1. A source with
// "show_size" 1 shows the room's newest comment.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <child_run.h>
#include <code_point_decoding.h>

#include "engine_harness.h"
#include "irc_servers.h"

namespace engine_test {
namespace {

using namespace std::chrono_literals;
using irc_test::Peer;

const std::u16string kNone = u"NONE";

std::u16string U16(const std::string& utf8) { return code_point_decoding::Utf8ToUtf16(utf8); }

std::map<std::string, std::u16string> Newest(const std::string& room) {
  return {{"room_name", U16(room)},      {"show_second", u"1"},
          {"show_size", u"1"},           {"thanks_string", u"$user$|$content$"},
          {"no_thanks_string", kNone}};
}

std::string TempDir() {
  char pattern[] = "/tmp/quendo-irc-XXXXXX";
  if (!mkdtemp(pattern)) return "";
  // A server started as root runs as nobody, who must reach its files.
  chmod(pattern, 0755);
  return pattern;
}

class NetworkTest : public EngineTest {
 protected:
  void SetUp() override {
    unsetenv("QUENDO_IRC_TIMEOUT_MS");
    EngineTest::SetUp();
  }
  // Every time limit of the client at a second (for the feeds made
  // after this), so a frozen server is found out within the test's patience.
  void ShortTimeLimits() { setenv("QUENDO_IRC_TIMEOUT_MS", "1000", 1); }
  irc_test::Idle Idle() {
    return [this] { Pump(); };
  }
  // Waits until the source shows `text` (at its next picks).
  void Shows(int32_t id, const std::u16string& text, const char* what) {
    PumpUntil([&] { return LastShown(id) == text; }, what);
  }
  void Shows(int32_t id, const std::string& text, const char* what) { Shows(id, U16(text), what); }
  // Waits for `picks` more picks and gives every text they showed.
  std::vector<std::u16string> NextPicks(int32_t id, size_t picks) {
    size_t before = MessagesWith(1, id).size();
    PumpUntil([&] { return MessagesWith(1, id).size() >= before + picks; }, "more picks");
    std::vector<std::u16string> texts = Texts(1, id);
    return std::vector<std::u16string>(texts.begin() + static_cast<long>(before), texts.end());
  }
  std::string Room(const irc_test::ScriptedServer& server) {
    return "irc://localhost:" + std::to_string(server.Port()) + "/#chan";
  }
};

const char kUser[] = ":ronni!ronni@ronni.tmi.twitch.tv PRIVMSG #chan :";

TEST_F(NetworkTest, LogsInJoinsAfterWelcomeAndShowsTaggedMessages) {
  irc_test::ScriptedServer server;
  const int32_t id = StartSource(Newest(Room(server)));
  Peer peer = server.Accept(10s, Idle());
  ASSERT_TRUE(peer.Open());
  std::string line, nick;
  ASSERT_TRUE(peer.WaitFor("USER ", &line, 5s, Idle()));
  for (const std::string& sent : peer.Lines()) {
    EXPECT_EQ(sent.find("JOIN"), std::string::npos) << "no JOIN before the welcome: " << sent;
    EXPECT_EQ(sent.find("PASS"), std::string::npos) << "no password: " << sent;
    if (sent.compare(0, 5, "NICK ") == 0) nick = sent.substr(5);
  }
  EXPECT_EQ(peer.Lines().front(), "CAP REQ :message-tags");
  ASSERT_FALSE(nick.empty());
  EXPECT_LE(nick.size(), 9u) << "RFC 2812's nick length";
  // A nick in use: the engine offers another.
  peer.SendLine(":irc.test 433 * " + nick + " :Nickname is already in use");
  ASSERT_TRUE(peer.WaitFor("NICK ", &line, 5s, Idle()));
  EXPECT_NE(line.substr(5), nick);
  nick = line.substr(5);
  peer.SendLine(":irc.test CAP * NAK :message-tags");
  ASSERT_TRUE(peer.WaitFor("CAP END", &line, 5s, Idle()));
  peer.SendLine(":irc.test 001 " + nick + " :Welcome");
  ASSERT_TRUE(peer.WaitFor("JOIN #chan", &line, 5s, Idle()));
  peer.SendLine(":" + nick + "!u@h JOIN #chan");
  peer.SendLine("PING :tmi.twitch.tv");
  ASSERT_TRUE(peer.WaitFor("PONG", &line, 5s, Idle()));
  EXPECT_EQ(line, "PONG :tmi.twitch.tv");

  struct Case {
    std::string line;
    std::string shown;
  } cases[] = {
      // Twitch's documented PRIVMSG, tags in its order and in another.
      {"@badge-info=;badges=turbo/1;color=#0D4200;display-name=ronni;emotes=25:0-4;id=b34ccfc7-4977;"
       "mod=0;room-id=1337;subscriber=0;tmi-sent-ts=1507246572675;turbo=1;user-id=1337;user-type=global_mod "
       + std::string(kUser) + "Kappa Keepo Kappa",
       "ronni|Kappa Keepo Kappa"},
      {"@id=2;color=;display-name=Ronni\\sThe\\:Great\\\\ " + std::string(kUser) + "你好 🎉 弹幕",
       "Ronni The;Great\\|你好 🎉 弹幕"},
      {"@display-name=;id=3 " + std::string(kUser) + "no display name", "ronni|no display name"},
      {":lee!lee@host PRIVMSG #CHAN :\x01" "ACTION waves\x01", "lee|waves"},
      {"@display-name=a\\rb\\nc\\ " + std::string(kUser) + "\x02" "bold\x0F \x03" "4,12colour", "a b c|bold colour"},
      {":lee!lee@host   PRIVMSG   #chan   :spaced\tout", "lee|spaced out"},
      {std::string(kUser) + "bad \xFF\xFE bytes", "ronni|bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"},
      // A client's own tag names nobody: any client may send any name.
      {"@+display-name=Streamer :lee!lee@host PRIVMSG #chan :a client's tag", "lee|a client's tag"},
      {"@+display-name=Streamer;display-name=Lee\\sL :lee!lee@host PRIVMSG #chan :the server's tag",
       "Lee L|the server's tag"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.SendLine(c.line));
    Shows(id, c.shown, c.line.c_str());
  }
  EXPECT_TRUE(LogHas("joined")) << "a log line when the room is joined";
}

TEST_F(NetworkTest, ModeratorsDeletionsAreNeverPickedAgain) {
  irc_test::ScriptedServer server;
  const int32_t id = StartSource(Newest(Room(server)));
  std::string nick;
  Peer peer = server.AcceptAndWelcome("#chan", &nick, 10s, Idle());
  ASSERT_TRUE(peer.Open());
  peer.SendLine("@id=a;display-name=Amy :amy!amy@h PRIVMSG #chan :first");
  peer.SendLine("@id=b;display-name=Bo :bo!bo@h PRIVMSG #chan :second");
  peer.SendLine("@id=c;display-name=Bo :bo!bo@h PRIVMSG #chan :third");
  peer.SendLine("@display-name=Cy;id=d :cy!cy@h PRIVMSG #chan :fourth");
  Shows(id, "Cy|fourth", "the newest comment");
  // Deletions for another channel change nothing.
  peer.SendLine("@login=cy;target-msg-id=d :tmi.twitch.tv CLEARMSG #other :fourth");
  peer.SendLine(":tmi.twitch.tv CLEARCHAT #other");
  for (const std::u16string& shown : NextPicks(id, 2)) EXPECT_EQ(shown, u"Cy|fourth");
  peer.SendLine("@login=cy;room-id=;target-msg-id=d;tmi-sent-ts=1642720582342 :tmi.twitch.tv CLEARMSG #chan :fourth");
  Shows(id, "Bo|third", "the newest after CLEARMSG");
  peer.SendLine("@ban-duration=350;room-id=1;target-user-id=2;tmi-sent-ts=3 :tmi.twitch.tv CLEARCHAT #chan :bo");
  Shows(id, "Amy|first", "the newest after CLEARCHAT of a user");
  for (const std::u16string& shown : NextPicks(id, 2)) EXPECT_EQ(shown, u"Amy|first");
  peer.SendLine("@room-id=1;tmi-sent-ts=2 :tmi.twitch.tv CLEARCHAT #chan");
  Shows(id, kNone, "the placeholder after CLEARCHAT of all");
}

// A comment removed while it is on screen leaves it at once, not at the
// next pick (an hour away here): the source picks again, or with nothing
// left shows its placeholder or clears.
TEST_F(NetworkTest, ARemovedCommentLeavesTheScreenAtOnce) {
  irc_test::ScriptedServer server;
  std::map<std::string, std::u16string> clearing = Newest(Room(server));
  clearing["is_no_thanks"] = u"0";
  const int32_t placeholder = StartSource(Newest(Room(server)));
  const int32_t blank = StartSource(clearing);
  std::string nick;
  Peer peer = server.AcceptAndWelcome("#chan", &nick, 10s, Idle());
  ASSERT_TRUE(peer.Open());
  peer.SendLine("@id=a;display-name=Amy :amy!amy@h PRIVMSG #chan :first");
  peer.SendLine("@id=b;display-name=Bo :bo!bo@h PRIVMSG #chan :second");
  peer.SendLine("@id=c;display-name=Bo :bo!bo@h PRIVMSG #chan :third");
  peer.SendLine("@id=d;display-name=Cy :cy!cy@h PRIVMSG #chan :fourth");
  for (int32_t id : {placeholder, blank}) Shows(id, "Cy|fourth", "the newest comment");
  std::map<std::string, std::u16string> hourly = Newest(Room(server));
  hourly["show_second"] = u"3600";
  Command(SetCommand(placeholder, hourly));
  hourly["is_no_thanks"] = u"0";
  Command(SetCommand(blank, hourly));
  struct Step {
    std::string line;
    std::u16string placeholderShows, blankShows;
  } steps[] = {
      {"@target-msg-id=d :tmi.twitch.tv CLEARMSG #chan :fourth", u"Bo|third", u"Bo|third"},
      {":tmi.twitch.tv CLEARCHAT #chan :bo", u"Amy|first", u"Amy|first"},
      {":tmi.twitch.tv CLEARCHAT #chan", kNone, u" "},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(peer.SendLine(step.line));
    Shows(placeholder, step.placeholderShows, step.line.c_str());
    Shows(blank, step.blankShows, step.line.c_str());
  }
}

TEST_F(NetworkTest, ReconnectsOnRequestOnCloseAndAfterRefusalAndStaysQuietWhileRetrying) {
  irc_test::ScriptedServer server;
  const int32_t id = StartSource(Newest(Room(server)));
  std::string nick;
  Peer peer = server.AcceptAndWelcome("#chan", &nick, 10s, Idle());
  ASSERT_TRUE(peer.Open());
  peer.SendLine(std::string(kUser) + "before");
  Shows(id, "ronni|before", "a comment");

  peer.SendLine(":tmi.twitch.tv RECONNECT");
  EXPECT_TRUE(peer.WaitClosed(5s, Idle())) << "RECONNECT closes the connection";
  peer = server.AcceptAndWelcome("#chan", &nick, 5s, Idle());
  ASSERT_TRUE(peer.Open()) << "and a new one logs in and joins";
  peer.SendLine(std::string(kUser) + "after reconnect");
  Shows(id, "ronni|after reconnect", "a comment after RECONNECT");

  peer.Close();  // the server drops the connection
  peer = server.AcceptAndWelcome("#chan", &nick, 5s, Idle());
  ASSERT_TRUE(peer.Open());
  peer.SendLine(std::string(kUser) + "after close");
  Shows(id, "ronni|after close", "a comment after the server closed");

  // The server goes away: refused again and again, logged once.
  const int port = server.Port();
  server.StopListening();
  peer.Close();
  const auto until = std::chrono::steady_clock::now() + 4s;
  while (std::chrono::steady_clock::now() < until) {
    Pump();
    std::this_thread::sleep_for(5ms);
  }
  int refused = 0;
  for (const std::string& line : LogLines()) refused += line.find("refused") != std::string::npos;
  EXPECT_EQ(refused, 1) << "one line for the state, not one per retry";
  EXPECT_EQ(LastShown(id), u"ronni|after close") << "the room keeps its comments meanwhile";

  // Back on the same port: the backoff (at most 8 s) brings it back.
  irc_test::ScriptedServer again(port);
  ASSERT_EQ(again.Port(), port);
  peer = again.AcceptAndWelcome("#chan", &nick, 15s, Idle());
  ASSERT_TRUE(peer.Open());
  peer.SendLine(std::string(kUser) + "back");
  Shows(id, "ronni|back", "a comment after the server came back");
}

TEST_F(NetworkTest, AServerThatStopsAnsweringIsPingedAndLeft) {
  ShortTimeLimits();
  irc_test::ScriptedServer server;
  StartSource(Newest(Room(server)));
  // No welcome at all: the login's time limit ends the connection.
  Peer silent = server.Accept(10s, Idle());
  ASSERT_TRUE(silent.Open());
  EXPECT_TRUE(silent.WaitClosed(5s, Idle())) << "a login that never completes is given up";
  std::string nick, line;
  Peer peer = server.AcceptAndWelcome("#chan", &nick, 10s, Idle());
  ASSERT_TRUE(peer.Open());
  ASSERT_TRUE(peer.WaitFor("PING ", &line, 5s, Idle())) << "a quiet connection is pinged";
  EXPECT_TRUE(peer.WaitClosed(5s, Idle())) << "and closed when no answer comes";
  PumpUntil([&] { return LogHas("stopped answering"); }, "the log line of the silent server");
  Peer next = server.AcceptAndWelcome("#chan", &nick, 10s, Idle());
  ASSERT_TRUE(next.Open()) << "then a new connection follows";
  ASSERT_TRUE(next.WaitFor("PING ", &line, 5s, Idle()));
  next.SendLine("PONG :quendo");
  next.SendLine(std::string(kUser) + "still here");
  ASSERT_TRUE(next.Open());
}

TEST_F(NetworkTest, BadInputIsDroppedWithALogLineAndNothingShown) {
  irc_test::ScriptedServer server;
  const int32_t id = StartSource(Newest(Room(server)));
  std::string nick, line;
  Peer peer = server.AcceptAndWelcome("#chan", &nick, 10s, Idle());
  ASSERT_TRUE(peer.Open());
  peer.SendLine(std::string(kUser) + "good");
  Shows(id, "ronni|good", "the first comment");
  const std::string atLimitTags = "@a=" + std::string(8191 - 4, 'x') + " ";
  const std::string bad[] = {
      std::string(kUser) + std::string(9000, 'L'),                       // over the line limit
      "@a=" + std::string(8200, 't') + " " + std::string(kUser) + "tags over their limit",
      std::string(kUser) + "with a NUL" + std::string(1, '\0') + "inside",
      ":ronni!r@h PRIVMSG #other :another channel",
      ":ronni!r@h PRIVMSG " + nick + " :a private message",
      ":ronni!r@h PRIVMSG #chan",                                        // no text
      ":ronni!r@h PRIVMSG #chan :\x01VERSION\x01",                       // a CTCP request
      ":ronni!r@h PRIVMSG #chan :   ",
      "@", ":", ":only-a-prefix", "@tags-only", "PRIV$MSG #chan :x", "\r\n\r\n",
      ":irc.test 001 " + nick + " :Welcome again",
      ":" + nick + "!u@h JOIN #elsewhere",
      std::string(20000, '@'),
  };
  for (const std::string& b : bad) ASSERT_TRUE(peer.SendLine(b)) << b.substr(0, 40);
  for (const std::u16string& shown : NextPicks(id, 2)) EXPECT_EQ(shown, u"ronni|good");
  EXPECT_TRUE(LogHas("dropped")) << "over-limit lines are logged";
  EXPECT_TRUE(LogHas("second time")) << "a second welcome is logged";
  EXPECT_TRUE(LogHas("another channel")) << "a JOIN to another channel is logged";
  // Nothing of that came through, and the second welcome made no JOIN.
  EXPECT_EQ(std::count(peer.Lines().begin(), peer.Lines().end(), "JOIN #chan"), 1) << "joined once only";
  // Tags at exactly their limit still make a comment.
  peer.SendLine(atLimitTags + std::string(kUser) + "tags at their limit");
  Shows(id, "ronni|tags at their limit", "a comment with 8191 bytes of tags");
  ASSERT_TRUE(peer.Open()) << "bad input does not end the connection";
}

TEST_F(NetworkTest, BadNamesAreLoggedAndNothingShown) {
  const char* names[] = {
      "irc://localhost/#a b", "irc://localhost/#a,#b", "irc://localhost:0/#a", "irc://localhost:65536/#a",
      "irc://bad_host/#a",    "irc://localhost/chan",  "twitch:no-dash",       "irc://localhost/#a\a",
  };
  for (const char* name : names) {
    ClearMessages();
    const int32_t id = StartSource(Newest(name));
    PumpUntil([&] { return LogHas("nothing is shown"); }, name);
    for (int i = 0; i < 50; ++i) {
      Pump();
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(Texts(1, id).empty()) << name;
    Command(u"stop:" + IdText(id));
  }
}

TEST_F(NetworkTest, AFloodStaysWithinTheStoreAndCommandsStillAnswer) {
  irc_test::ScriptedServer server;
  const int32_t id = StartSource(Newest(Room(server)));
  std::string nick;
  Peer peer = server.AcceptAndWelcome("#chan", &nick, 10s, Idle());
  ASSERT_TRUE(peer.Open());
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  // 10,000 lines a second for 10 s, in bursts of 100 every 10 ms.
  std::chrono::milliseconds slowest{0};
  const auto start = std::chrono::steady_clock::now();
  for (int burst = 0; burst < 1000; ++burst) {
    std::string lines;
    for (int i = 0; i < 100; ++i)
      lines += "@id=" + std::to_string(burst * 100 + i) + ";display-name=Flood " + std::string(kUser) +
               "弹幕 " + std::to_string(burst * 100 + i) + "\r\n";
    ASSERT_TRUE(peer.Send(lines));
    if (burst % 50 == 0) {
      const auto asked = std::chrono::steady_clock::now();
      Command(SetCommand(id, Newest(Room(server))));
      slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - asked));
    }
    Pump();
    std::this_thread::sleep_until(start + (burst + 1) * 10ms);
  }
  Shows(id, "Flood|弹幕 99999", "the last line of the flood");
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(slowest, 1000ms) << "Command waits for no connection";
  // A 100,000-comment store of such lines is a few tens of MB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 400 * 1024) << "kB of peak memory";
}

// Real servers.

class NgircdTest : public NetworkTest {
 protected:
  void SetUp() override {
    if (system("command -v ngircd >/dev/null 2>&1") != 0) GTEST_FAIL() << "ngircd is not installed: run scripts/bootstrap";
    dir_ = TempDir();
    ASSERT_FALSE(dir_.empty());
    NetworkTest::SetUp();
  }
  void TearDown() override {
    // The engine's last lines, each cut short, say where it stood.
    if (HasFailure()) {
      const std::vector<std::string> lines = LogLines();
      for (size_t i = lines.size() > 100 ? lines.size() - 100 : 0; i < lines.size(); ++i)
        std::printf("engine log: %.300s\n", lines[i].c_str());
      std::fflush(stdout);  // before a stop that may hang as well
    }
    NetworkTest::TearDown();
    server_.Stop();
    std::filesystem::remove_all(dir_);
  }
  bool Start(int port, int tlsPort = 0, const irc_test::NgircdFiles& tls = {}) {
    config_ = irc_test::WriteNgircdConfig(dir_, port, tlsPort, tls);
    return irc_test::StartNgircd(&server_, config_, dir_ + "/ngircd.log") &&
           irc_test::WaitForPort(tlsPort ? tlsPort : port, 5s, Idle());
  }
  std::string ServerLog() {
    std::ifstream in(dir_ + "/ngircd.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A chatter of the test's own in #chan on `port`.
  Peer Chatter(int port, const std::string& nick) {
    Peer peer = irc_test::ConnectLoopback(port);
    if (!peer.Open()) return Peer();
    peer.SendLine("NICK " + nick);
    peer.SendLine("USER " + nick + " 0 * :chatter");
    std::string line;
    if (!peer.WaitFor(":irc.test 001", &line, 5s, Idle())) return Peer();
    peer.SendLine("JOIN #chan");
    if (!peer.WaitFor(":" + nick + "!", &line, 5s, Idle())) return Peer();
    return peer;
  }
  // Says `text` until the source shows it; whether it did.
  bool SayUntilShown(Peer& chatter, int32_t id, const std::string& nick, const std::string& text) {
    const std::u16string shown = U16(nick + "|" + text);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (LastShown(id) != shown && std::chrono::steady_clock::now() < deadline) {
      chatter.SendLine("PRIVMSG #chan :" + text);
      for (int i = 0; i < 100 && LastShown(id) != shown; ++i) {
        Pump();
        std::this_thread::sleep_for(2ms);
      }
    }
    EXPECT_EQ(LastShown(id), shown) << ServerLog();
    return LastShown(id) == shown;
  }

  std::string dir_, config_;
  irc_test::ServerProcess server_;
};

TEST_F(NgircdTest, JoinsShowsChatAndComesBackAfterTheServerIsKilledOrFrozen) {
  ShortTimeLimits();
  const int port = irc_test::FreePort();
  ASSERT_TRUE(Start(port)) << ServerLog();
  const int32_t id = StartSource(Newest("irc://localhost:" + std::to_string(port) + "/#chan"));
  ASSERT_TRUE(PumpUntil([&] { return LogHas("joined"); }, "the engine's JOIN"));
  Peer chatter = Chatter(port, "chatter");
  ASSERT_TRUE(chatter.Open()) << ServerLog();
  ASSERT_TRUE(SayUntilShown(chatter, id, "chatter", "你好，弹幕 🎉😀"));

  // Killed and started again on the same port.
  server_.Stop();
  chatter.Close();
  ASSERT_TRUE(Start(port)) << ServerLog();
  ASSERT_TRUE(PumpUntil([&] { return LogHas("trying again"); }, "the lost connection's log line"));
  ClearMessages();
  ASSERT_TRUE(PumpUntil([&] { return LogHas("joined"); }, "the JOIN after the restart"));
  chatter = Chatter(port, "chatter");
  ASSERT_TRUE(chatter.Open());
  ASSERT_TRUE(SayUntilShown(chatter, id, "chatter", "又回来了 🔁"));

  // Frozen: the engine's PING goes unanswered; after SIGCONT it joins again.
  ClearMessages();
  server_.Signal(SIGSTOP);
  ASSERT_TRUE(PumpUntil([&] { return LogHas("stopped answering"); }, "the frozen server found out"));
  server_.Signal(SIGCONT);
  ASSERT_TRUE(PumpUntil([&] { return LogHas("joined"); }, "the JOIN after SIGCONT"));
  chatter = Chatter(port, "chatter2");
  ASSERT_TRUE(chatter.Open());
  ASSERT_TRUE(SayUntilShown(chatter, id, "chatter2", "解冻 ❄️"));
}

class NgircdTlsTest : public NgircdTest {
 protected:
  void SetUp() override {
    if (system("command -v ngircd >/dev/null && command -v openssl >/dev/null && command -v cert-sync >/dev/null") != 0)
      GTEST_FAIL() << "ngircd, openssl or cert-sync is not installed: run scripts/bootstrap";
    tlsDir_ = TempDir();
    tls_ = std::make_unique<irc_test::TestTls>(tlsDir_);
    ASSERT_TRUE(tls_->Ok()) << tls_->Problem();
    // Mono reads the user's store under HOME: the throwaway one.
    setenv("HOME", tls_->Home().c_str(), 1);
    NgircdTest::SetUp();
  }
  void TearDown() override {
    NgircdTest::TearDown();
    std::filesystem::remove_all(tlsDir_);
  }
  std::string tlsDir_;
  std::unique_ptr<irc_test::TestTls> tls_;
};

TEST_F(NgircdTlsTest, ACertificateSignedByTheTrustedCaIsTaken) {
  const int port = irc_test::FreePort(), tlsPort = irc_test::FreePort();
  ASSERT_TRUE(Start(port, tlsPort, tls_->Trusted())) << ServerLog();
  const int32_t id = StartSource(Newest("ircs://localhost:" + std::to_string(tlsPort) + "/#chan"));
  PumpUntil([&] { return LogHas("joined"); }, "the engine's JOIN over TLS");
  Peer chatter = Chatter(port, "chatter");
  ASSERT_TRUE(chatter.Open()) << ServerLog();
  SayUntilShown(chatter, id, "chatter", "加密的 🔒 弹幕");
}

TEST_F(NgircdTlsTest, ACertificateNoTrustedCaSignedIsRefused) {
  const int port = irc_test::FreePort(), tlsPort = irc_test::FreePort();
  ASSERT_TRUE(Start(port, tlsPort, tls_->SelfSigned())) << ServerLog();
  const int32_t id = StartSource(Newest("ircs://localhost:" + std::to_string(tlsPort) + "/#chan"));
  PumpUntil([&] { return LogHas("not trusted"); }, "the refusal's log line");
  Peer chatter = Chatter(port, "chatter");
  ASSERT_TRUE(chatter.Open()) << ServerLog();
  for (int i = 0; i < 3; ++i) chatter.SendLine("PRIVMSG #chan :must not be shown");
  for (const std::u16string& shown : NextPicks(id, 2)) EXPECT_EQ(shown, kNone);
  EXPECT_FALSE(LogHas("joined"));
}

TEST_F(NgircdTlsTest, ACertificateOutsideItsDatesIsLoggedAsThat) {
  struct Case {
    const char* what;
    const char* notBefore;
    const char* notAfter;
    const char* log;
  } cases[] = {
      {"expired", "20200101000000Z", "20210101000000Z", "the server's certificate expired on 2021-01-01"},
      {"not yet valid", "20400101000000Z", "20410101000000Z",
       "the server's certificate is not valid before 2040-01-01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearMessages();
    const irc_test::NgircdFiles files = tls_->Issue(c.what[0] == 'e' ? "expired" : "early", "DNS:localhost",
                                                    c.notBefore, c.notAfter);
    ASSERT_TRUE(tls_->Ok()) << tls_->Problem();
    const int port = irc_test::FreePort(), tlsPort = irc_test::FreePort();
    ASSERT_TRUE(Start(port, tlsPort, files)) << ServerLog();
    const int32_t id = StartSource(Newest("ircs://localhost:" + std::to_string(tlsPort) + "/#chan"));
    PumpUntil([&] { return LogHas(c.log); }, c.log);
    EXPECT_FALSE(LogHas("no trusted authority")) << "a trusted authority did sign it";
    EXPECT_FALSE(LogHas("joined"));
    Command(u"stop:" + IdText(id));
    server_.Stop();
  }
}

// What Mono 6.8 takes for an IP address: the certificate's common name, or
// a DNS entry of its subjectAltName; it never reads the IP entries, and a
// certificate with a DNS entry is matched against those alone.
TEST_F(NgircdTlsTest, AnIpAddressIsMatchedAgainstTheCommonNameOfACertificateWithoutDnsNames) {
  struct Case {
    const char* name;
    const char* commonName;
    const char* san;
    bool taken;
  } cases[] = {
      {"cn-ip", "127.0.0.1", "IP:127.0.0.1", true},
      {"dns-ip", "quendo-ip", "DNS:127.0.0.1", true},
      {"san-ip", "quendo-ip", "IP:127.0.0.1", false},
      {"beside-dns", "127.0.0.1", "DNS:localhost,IP:127.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMessages();
    const irc_test::NgircdFiles files = tls_->Issue(c.name, c.san, "", "", c.commonName);
    ASSERT_TRUE(tls_->Ok()) << tls_->Problem();
    const int port = irc_test::FreePort(), tlsPort = irc_test::FreePort();
    ASSERT_TRUE(Start(port, tlsPort, files)) << ServerLog();
    const int32_t id = StartSource(Newest("ircs://127.0.0.1:" + std::to_string(tlsPort) + "/#chan"));
    if (c.taken) {
      PumpUntil([&] { return LogHas("joined"); }, "the JOIN over TLS to an IP address");
      Peer chatter = Chatter(port, "chatter");
      ASSERT_TRUE(chatter.Open()) << ServerLog();
      SayUntilShown(chatter, id, "chatter", "按地址连接 🔒");
    } else {
      PumpUntil([&] { return LogHas("the server's certificate is not for \"127.0.0.1\""); }, "the name check");
      EXPECT_FALSE(LogHas("joined"));
    }
    Command(u"stop:" + IdText(id));
    server_.Stop();
  }
}

TEST_F(NetworkTest, InspircdRelaysClientTagsAndMessageIds) {
  if (system("command -v inspircd >/dev/null 2>&1 && command -v setpriv >/dev/null 2>&1") != 0)
    GTEST_FAIL() << "inspircd or setpriv is not installed: run scripts/bootstrap";
  const std::string dir = TempDir();
  const int port = irc_test::FreePort();
  irc_test::ServerProcess server;
  ASSERT_TRUE(irc_test::StartInspircd(&server, irc_test::WriteInspircdConfig(dir, port), dir + "/inspircd.log"));
  ASSERT_TRUE(irc_test::WaitForPort(port, 10s, Idle()));
  const int32_t id = StartSource(Newest("irc://localhost:" + std::to_string(port) + "/#chan"));
  PumpUntil([&] { return LogHas("joined"); }, "the engine's JOIN");
  Peer chatter = irc_test::ConnectLoopback(port);
  ASSERT_TRUE(chatter.Open());
  std::string line;
  chatter.SendLine("CAP REQ :message-tags");
  chatter.SendLine("NICK tagger");
  chatter.SendLine("USER tagger 0 * :tagger");
  ASSERT_TRUE(chatter.WaitFor(":irc.test CAP", &line, 10s, Idle()));
  chatter.SendLine("CAP END");
  ASSERT_TRUE(chatter.WaitFor(":irc.test 001", &line, 10s, Idle()));
  chatter.SendLine("JOIN #chan");
  ASSERT_TRUE(chatter.WaitFor(":tagger!", &line, 10s, Idle()));
  // The client's own +display-name is relayed, and it is not the name shown.
  const std::u16string shown = u"tagger|标签 🏷";
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (LastShown(id) != shown && std::chrono::steady_clock::now() < deadline) {
    chatter.SendLine("@+display-name=Ann\\sLee\\:1 PRIVMSG #chan :标签 🏷");
    for (int i = 0; i < 100 && LastShown(id) != shown; ++i) {
      Pump();
      std::this_thread::sleep_for(2ms);
    }
  }
  EXPECT_EQ(LastShown(id), shown);
  chatter.Close();
  Command(u"quit");
  server.Stop();
  std::filesystem::remove_all(dir);
}

// Twitch's room: its fixed host and port, reached for real. The outer test
// runs the inner one in private mount and network namespaces where
// /etc/hosts maps irc.chat.twitch.tv to 127.0.0.1 and loopback is up; there
// socat ends TLS on 127.0.0.1:6697 with a certificate for that host, which
// a test CA signed, in front of the scripted server.

const char kTwitchHost[] = "irc.chat.twitch.tv";
const char kInnerTwitchTest[] = "TwitchInNamespaceTest.DISABLED_LogsInAnonymouslyAndShowsDisplayNames";

class TwitchInNamespaceTest : public NetworkTest {
 protected:
  void SetUp() override {
    tlsDir_ = TempDir();
    tls_ = std::make_unique<irc_test::TestTls>(tlsDir_, kTwitchHost);
    ASSERT_TRUE(tls_->Ok()) << tls_->Problem();
    setenv("HOME", tls_->Home().c_str(), 1);
    NetworkTest::SetUp();
  }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : LogLines()) std::printf("engine log: %.300s\n", line.c_str());
    NetworkTest::TearDown();
    terminator_.Stop();
    std::filesystem::remove_all(tlsDir_);
  }
  // socat on 127.0.0.1:6697, for one connection, to `port` in the clear.
  bool StartTlsTerminator(int port) {
    const std::string log = tlsDir_ + "/socat.log";
    if (!terminator_.Start({"socat", "-d", "-d",
                            "OPENSSL-LISTEN:6697,bind=127.0.0.1,reuseaddr,verify=0,cert=" +
                                tls_->Trusted().certFile + ",key=" + tls_->Trusted().keyFile,
                            "TCP:127.0.0.1:" + std::to_string(port)},
                           log))
      return false;
    // Its log says when it listens (a probe would be its one connection).
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(log);
      if (std::string(std::istreambuf_iterator<char>(in), {}).find("listening on") != std::string::npos)
        return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  std::string tlsDir_;
  std::unique_ptr<irc_test::TestTls> tls_;
  irc_test::ServerProcess terminator_;
};

TEST(TwitchRoomTest, LogsInAnonymouslyOverTlsToTwitchsHost) {
  if (system("command -v unshare >/dev/null && command -v ip >/dev/null && command -v socat >/dev/null &&"
             " command -v openssl >/dev/null && command -v cert-sync >/dev/null") != 0)
    GTEST_FAIL() << "unshare, ip, socat, openssl or cert-sync is not installed: run scripts/bootstrap";
  // As root plain namespaces; otherwise a user namespace makes us root in them.
  const std::vector<std::string> unshare =
      geteuid() == 0 ? std::vector<std::string>{"unshare", "-m", "-n"}
                     : std::vector<std::string>{"unshare", "--map-root-user", "-m", "-n"};
  std::string probe;
  for (const std::string& a : unshare) probe += a + " ";
  if (system((probe + "true >/dev/null 2>&1").c_str()) != 0)
    GTEST_FAIL() << "private mount and network namespaces (" << probe << ") are not allowed here";
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  std::ofstream(dir + "/hosts") << "127.0.0.1 localhost\n127.0.0.1 " << kTwitchHost << "\n";
  const std::string script =
      "ip link set lo up && mount --bind \"$1\" /etc/hosts && "
      "exec \"$2\" --gtest_also_run_disabled_tests --gtest_filter=\"$3\"";
  std::vector<std::string> argv = unshare;
  for (const std::string& a : {std::string("sh"), std::string("-c"), script, std::string("sh"), dir + "/hosts",
                               test_support::SelfPath(), std::string(kInnerTwitchTest)})
    argv.push_back(a);
  // unshare and sh exec in turn: the child is the inner test itself.
  const test_support::ChildRun run = test_support::RunChild(argv, dir + "/inner.log", 90s);
  EXPECT_TRUE(run.PassedOneTest()) << run.output;
  std::filesystem::remove_all(dir);
}

TEST_F(TwitchInNamespaceTest, DISABLED_LogsInAnonymouslyAndShowsDisplayNames) {
  irc_test::ScriptedServer server;
  ASSERT_TRUE(StartTlsTerminator(server.Port()));
  const int32_t id = StartSource(Newest("twitch:Quendo_Test"));
  Peer peer = server.Accept(20s, Idle());
  ASSERT_TRUE(peer.Open()) << "no connection through TLS to " << kTwitchHost << ":6697";
  std::string line, nick;
  ASSERT_TRUE(peer.WaitFor("USER ", &line, 10s, Idle()));
  ASSERT_FALSE(peer.Lines().empty());
  EXPECT_EQ(peer.Lines().front(), "CAP REQ :twitch.tv/tags twitch.tv/commands");
  for (const std::string& sent : peer.Lines()) {
    EXPECT_NE(sent.compare(0, 5, "PASS "), 0) << "no password: " << sent;
    EXPECT_EQ(sent.find("JOIN"), std::string::npos) << "no JOIN before the welcome: " << sent;
    if (sent.compare(0, 5, "NICK ") == 0) nick = sent.substr(5);
  }
  EXPECT_TRUE(std::regex_match(nick, std::regex("justinfan[0-9]+"))) << nick;
  peer.SendLine(":tmi.twitch.tv CAP * ACK :twitch.tv/tags twitch.tv/commands");
  ASSERT_TRUE(peer.WaitFor("CAP END", &line, 10s, Idle()));
  peer.SendLine(":tmi.twitch.tv 001 " + nick + " :Welcome, GLHF!");
  ASSERT_TRUE(peer.WaitFor("JOIN ", &line, 10s, Idle()));
  EXPECT_EQ(line, "JOIN #quendo_test") << "Twitch's channel in lower case";
  peer.SendLine(":" + nick + "!" + nick + "@" + nick + ".tmi.twitch.tv JOIN #quendo_test");
  peer.SendLine("@badge-info=;badges=;color=#1E90FF;display-name=小明;emotes=;id=7c1a;mod=0;room-id=1;"
                "subscriber=0;tmi-sent-ts=1642720582342;turbo=0;user-id=2;user-type= "
                ":xiaoming!xiaoming@xiaoming.tmi.twitch.tv PRIVMSG #quendo_test :你好 Twitch 🎉");
  Shows(id, "小明|你好 Twitch 🎉", "the display name and text of a tagged message");
  EXPECT_TRUE(LogHas("joined"));
}

}  // namespace
}  // namespace engine_test

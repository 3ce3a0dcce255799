// IRC servers for the engine's network-room tests, all on 127.0.0.1 with
// ports picked at run time:
//   ScriptedServer  a listening socket of the test's own: the test reads
//                   what the engine sends and writes the server's lines
//                   (Twitch's tags and commands, faults, floods);
//   ServerProcess   a real server (ngircd, inspircd) started by its path,
//                   ended by its process id;
//   TestTls         a test CA, a server certificate for "localhost" (or
//                   another host name) it signed, a self-signed one, and a
//                   throwaway Mono store (HOME=DIR cert-sync --user) that
//                   trusts the CA.
// Every wait is bounded and calls `idle` between polls, so the engine's
// threads sending to the test's windows are never left waiting.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace irc_test {

using Idle = std::function<void()>;
using Clock = std::chrono::steady_clock;

// A free TCP port on 127.0.0.1 (bound once to port 0, then released).
int FreePort();
// Whether something accepts connections on the port, tried until `limit`.
bool WaitForPort(int port, std::chrono::milliseconds limit, const Idle& idle);

// One accepted connection.
class Peer {
 public:
  explicit Peer(int fd = -1) : fd_(fd) {}
  ~Peer();
  Peer(Peer&& other) noexcept;
  Peer& operator=(Peer&& other) noexcept;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool Open() const { return fd_ >= 0; }
  // The next line without its CR LF; false on close or after `limit`.
  bool ReadLine(std::string* line, std::chrono::milliseconds limit, const Idle& idle);
  // Reads lines until one starts with `prefix` (false when none came).
  bool WaitFor(const std::string& prefix, std::string* line, std::chrono::milliseconds limit,
               const Idle& idle);
  // Whether the other side closed within `limit` (lines still coming are read).
  bool WaitClosed(std::chrono::milliseconds limit, const Idle& idle);
  // Sends bytes as they are (add "\r\n" yourself); false once the peer is
  // gone. While the other side's buffer is full, `idle` runs between tries.
  bool Send(const std::string& bytes, const Idle& idle = nullptr);
  bool SendLine(const std::string& line) { return Send(line + "\r\n"); }
  void Close();
  // Everything read so far, lines joined by "\n".
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  int fd_;
  std::string pending_;
  std::vector<std::string> lines_;
};

// A client connection to 127.0.0.1:`port`; closed (Open() false) when nothing accepts.
Peer ConnectLoopback(int port);

class ScriptedServer {
 public:
  // Listens on `port`, or on a free one.
  explicit ScriptedServer(int port = 0);
  ~ScriptedServer();
  int Port() const { return port_; }
  // The next connection, or a closed Peer after `limit`.
  Peer Accept(std::chrono::milliseconds limit, const Idle& idle);
  // Accepts, reads the login (up to USER), answers 001 and the JOIN of
  // `channel` as a server does; `nick` gets the nick the engine chose.
  Peer AcceptAndWelcome(const std::string& channel, std::string* nick,
                        std::chrono::milliseconds limit, const Idle& idle);
  void StopListening();

 private:
  int fd_ = -1;
  int port_ = 0;
};

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  // Starts argv[0] with its output in `logFile`; false when it cannot.
  bool Start(const std::vector<std::string>& argv, const std::string& logFile);
  void Signal(int signal);
  // SIGTERM, then SIGKILL after a second; waits for it by its id.
  void Stop();

 private:
  pid_t pid_ = -1;
};

// ngircd in a folder of its own on `port` (plain) and, when `tls` holds
// files, `tlsPort`.
struct NgircdFiles {
  std::string certFile, keyFile, dhFile;
};
std::string WriteNgircdConfig(const std::string& dir, int port, int tlsPort, const NgircdFiles& tls);
bool StartNgircd(ServerProcess* server, const std::string& config, const std::string& log);

// inspircd with the IRCv3 modules (client-only tags), run as nobody.
std::string WriteInspircdConfig(const std::string& dir, int port);
bool StartInspircd(ServerProcess* server, const std::string& config, const std::string& log);

class TestTls {
 public:
  // Makes the CA and certificates in `dir` (the signed one for `host`) and
  // a Mono store under dir/home trusting the CA; Ok() says whether all of
  // it worked.
  explicit TestTls(const std::string& dir, const std::string& host = "localhost");
  bool Ok() const { return ok_; }
  const std::string& Problem() const { return problem_; }
  std::string Home() const { return dir_ + "/home"; }
  NgircdFiles Trusted() const { return {dir_ + "/server.crt", dir_ + "/server.key", dir_ + "/dh.pem"}; }
  NgircdFiles SelfSigned() const { return {dir_ + "/rogue.crt", dir_ + "/rogue.key", dir_ + "/dh.pem"}; }
  // Another certificate the CA signs, files named after `name`: for `san`
  // (openssl's subjectAltName, "DNS:localhost,IP:127.0.0.1"), valid from
  // `notBefore` to `notAfter` (YYYYMMDDHHMMSSZ; both empty: two days from
  // now), its common name `commonName` (empty: `name`). Ok() turns false
  // when that fails.
  NgircdFiles Issue(const std::string& name, const std::string& san, const std::string& notBefore = "",
                    const std::string& notAfter = "", const std::string& commonName = "");

 private:
  bool Run(const std::string& command);
  std::string dir_;
  bool ok_ = false;
  std::string problem_;
};

}  // namespace irc_test

#include "irc_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace irc_test {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Waits up to 2 ms for `fd` to be readable, letting `idle` run first.
bool Readable(int fd, const Idle& idle) {
  if (idle) idle();
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 2) > 0;
}

}  // namespace

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool WaitForPort(int port, std::chrono::milliseconds limit, const Idle& idle) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (up) return true;
    if (idle) idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

Peer ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return Peer();
  sockaddr_in address = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return Peer();
  }
  return Peer(fd);
}

Peer::~Peer() { Close(); }

Peer::Peer(Peer&& other) noexcept
    : fd_(other.fd_), pending_(std::move(other.pending_)), lines_(std::move(other.lines_)) {
  other.fd_ = -1;
}

Peer& Peer::operator=(Peer&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    pending_ = std::move(other.pending_);
    lines_ = std::move(other.lines_);
    other.fd_ = -1;
  }
  return *this;
}

void Peer::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Peer::ReadLine(std::string* line, std::chrono::milliseconds limit, const Idle& idle) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      *line = pending_.substr(0, end > 0 && pending_[end - 1] == '\r' ? end - 1 : end);
      pending_.erase(0, end + 1);
      lines_.push_back(*line);
      return true;
    }
    if (fd_ < 0 || Clock::now() > deadline) return false;
    if (!Readable(fd_, idle)) continue;
    char buffer[4096];
    ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      Close();
      return false;
    }
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

bool Peer::WaitFor(const std::string& prefix, std::string* line, std::chrono::milliseconds limit,
                   const Idle& idle) {
  const auto deadline = Clock::now() + limit;
  std::string got;
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!ReadLine(&got, left, idle)) return false;
    if (got.compare(0, prefix.size(), prefix) == 0) {
      if (line) *line = got;
      return true;
    }
  }
  return false;
}

bool Peer::WaitClosed(std::chrono::milliseconds limit, const Idle& idle) {
  const auto deadline = Clock::now() + limit;
  std::string ignored;
  while (fd_ >= 0 && Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    ReadLine(&ignored, left, idle);
  }
  return fd_ < 0;
}

bool Peer::Send(const std::string& bytes, const Idle& idle) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (idle) idle();
      pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, 2);
      continue;
    }
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

ScriptedServer::ScriptedServer(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = Loopback(port);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 16) == 0) {
    socklen_t size = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
}

ScriptedServer::~ScriptedServer() { StopListening(); }

void ScriptedServer::StopListening() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

Peer ScriptedServer::Accept(std::chrono::milliseconds limit, const Idle& idle) {
  const auto deadline = Clock::now() + limit;
  while (fd_ >= 0 && Clock::now() < deadline) {
    if (!Readable(fd_, idle)) continue;
    int peer = accept(fd_, nullptr, nullptr);
    if (peer >= 0) return Peer(peer);
  }
  return Peer();
}

Peer ScriptedServer::AcceptAndWelcome(const std::string& channel, std::string* nick,
                                      std::chrono::milliseconds limit, const Idle& idle) {
  Peer peer = Accept(limit, idle);
  std::string line;
  std::string chosen;
  while (peer.ReadLine(&line, limit, idle)) {
    if (line.compare(0, 5, "NICK ") == 0) chosen = line.substr(5);
    if (line.compare(0, 5, "USER ") == 0) break;
  }
  if (!peer.Open() || chosen.empty()) return Peer();
  peer.SendLine(":tmi.twitch.tv 001 " + chosen + " :Welcome, GLHF!");
  if (!peer.WaitFor("JOIN " + channel, &line, limit, idle)) return Peer();
  peer.SendLine(":" + chosen + "!" + chosen + "@" + chosen + ".tmi.twitch.tv JOIN " + channel);
  if (nick) *nick = chosen;
  return peer;
}

bool ServerProcess::Start(const std::vector<std::string>& argv, const std::string& logFile) {
  Stop();
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int null = open("/dev/null", O_RDONLY);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
    }
    if (null >= 0) dup2(null, 0);
    execvp(args[0], args.data());
    _exit(127);
  }
  return true;
}

void ServerProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

void ServerProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pid_ = -1;
}

std::string WriteNgircdConfig(const std::string& dir, int port, int tlsPort, const NgircdFiles& tls) {
  // Started as root, ngircd runs as nobody: its pid file's folder and the
  // files it reads must be open to that user.
  mkdir((dir + "/ngircd").c_str(), 0777);
  chmod((dir + "/ngircd").c_str(), 0777);
  mkdir((dir + "/ngircd/include").c_str(), 0755);
  std::ofstream(dir + "/ngircd/motd") << "test server\n";
  const std::string config = dir + "/ngircd/ngircd.conf";
  std::ofstream out(config);
  out << "[Global]\nName = irc.test\nInfo = test server\nAdminInfo1 = test\nAdminEMail = test@localhost\n"
      << "Listen = 127.0.0.1\nPorts = " << port << "\nMotdFile = " << dir << "/ngircd/motd\n"
      << "PidFile = " << dir << "/ngircd/ngircd.pid\n"
      << "[Limits]\nMaxNickLength = 30\nMaxConnectionsIP = 0\nMaxPenaltyTime = 0\nPingTimeout = 120\n"
      << "[Options]\nDNS = no\nIdent = no\nPAM = no\nIncludeDir = " << dir << "/ngircd/include\n";
  if (!tls.certFile.empty())
    out << "[SSL]\nCertFile = " << tls.certFile << "\nKeyFile = " << tls.keyFile
        << "\nDHFile = " << tls.dhFile << "\nPorts = " << tlsPort << "\n";
  return config;
}

bool StartNgircd(ServerProcess* server, const std::string& config, const std::string& log) {
  return server->Start({"ngircd", "-n", "-f", config}, log);
}

std::string WriteInspircdConfig(const std::string& dir, int port) {
  const std::string home = dir + "/inspircd";
  mkdir(home.c_str(), 0777);
  chmod(home.c_str(), 0777);
  const std::string config = home + "/inspircd.conf";
  std::ofstream out(config);
  out << "<server name=\"irc.test\" description=\"test\" network=\"test\">\n"
      << "<admin name=\"test\" nick=\"test\" email=\"test@localhost\">\n"
      << "<bind address=\"127.0.0.1\" port=\"" << port << "\" type=\"clients\">\n"
      << "<connect allow=\"*\" timeout=\"60\" pingfreq=\"120\" localmax=\"1000\" globalmax=\"1000\""
      << " maxconnwarn=\"off\" resolvehostnames=\"no\" useident=\"no\" limit=\"1000\""
      << " threshold=\"0\" commandrate=\"100000000\" fakelag=\"off\" maxchans=\"20\">\n"
      << "<pid file=\"" << home << "/inspircd.pid\">\n"
      << "<path configdir=\"" << home << "\" datadir=\"" << home << "\" logdir=\"" << home << "\">\n"
      << "<options allowzerolimit=\"no\">\n"
      << "<performance clonesonconnect=\"no\" softlimit=\"1000\">\n"
      << "<security hideserver=\"\" runasuser=\"\" runasgroup=\"\">\n"
      << "<dns timeout=\"1\">\n"
      << "<module name=\"cap\">\n<module name=\"ircv3\">\n<module name=\"ircv3_ctctags\">\n"
      << "<module name=\"ircv3_msgid\">\n<module name=\"ircv3_servertime\">\n";
  return config;
}

bool StartInspircd(ServerProcess* server, const std::string& config, const std::string& log) {
  // It refuses to run as root.
  return server->Start({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "inspircd",
                        "--nofork", "--config", config},
                       log);
}

TestTls::TestTls(const std::string& dir, const std::string& host) : dir_(dir) {
  const std::string d = "'" + dir + "'";
  const std::string quiet = " >>" + d + "/openssl.log 2>&1";
  std::ofstream(dir + "/server.ext") << "subjectAltName=DNS:" << host << "\n"
                                     << "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                                     << "extendedKeyUsage=serverAuth\n";
  ok_ = Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Quendo\\ test\\ CA"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
            " -keyout " + d + "/ca.key -out " + d + "/ca.crt" + quiet) &&
        Run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + host + " -keyout " + d + "/server.key -out " +
            d + "/server.csr" + quiet) &&
        Run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.crt -CAkey " + d +
            "/ca.key -CAcreateserial -days 2 -extfile " + d + "/server.ext -out " + d + "/server.crt" +
            quiet) &&
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
            " -addext subjectAltName=DNS:localhost -keyout " + d + "/rogue.key -out " + d + "/rogue.crt" +
            quiet) &&
        Run("openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out " + d + "/dh.pem" +
            quiet) &&
        Run("chmod 0755 " + d + " && chmod 0644 " + d + "/*.key " + d + "/*.crt " + d + "/dh.pem") &&
        Run("mkdir -p " + d + "/home && HOME=" + d + "/home cert-sync --quiet --user " + d + "/ca.crt" +
            quiet);
}

NgircdFiles TestTls::Issue(const std::string& name, const std::string& san, const std::string& notBefore,
                          const std::string& notAfter, const std::string& commonName) {
  const std::string d = "'" + dir_ + "'";
  const std::string quiet = " >>" + d + "/openssl.log 2>&1";
  const std::string base = dir_ + "/" + name;
  // `openssl ca` is the tool that sets dates in the past or the future.
  std::filesystem::create_directories(dir_ + "/issued");
  if (!std::filesystem::exists(dir_ + "/issued/index.txt")) {
    std::ofstream(dir_ + "/issued/index.txt");
    std::ofstream(dir_ + "/issued/serial") << "1000\n";
    std::ofstream(dir_ + "/ca.cnf") << "[ca]\ndefault_ca = test\n[test]\ndatabase = " << dir_
                                    << "/issued/index.txt\nserial = " << dir_ << "/issued/serial\n"
                                    << "new_certs_dir = " << dir_ << "/issued\ndefault_md = sha256\n"
                                    << "policy = any\nunique_subject = no\n[any]\ncommonName = supplied\n";
  }
  std::ofstream(base + ".ext") << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\n"
                               << "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
  const std::string dates =
      notBefore.empty() ? std::string(" -days 2") : " -startdate " + notBefore + " -enddate " + notAfter;
  ok_ = ok_ &&
        Run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + (commonName.empty() ? name : commonName) +
            " -keyout '" + base + ".key' -out '" +
            base + ".csr'" + quiet) &&
        Run("openssl ca -batch -notext -config " + d + "/ca.cnf -cert " + d + "/ca.crt -keyfile " + d +
            "/ca.key -in '" + base + ".csr' -extfile '" + base + ".ext'" + dates + " -out '" + base + ".crt'" +
            quiet) &&
        Run("chmod 0644 '" + base + ".key' '" + base + ".crt'");
  return {base + ".crt", base + ".key", dir_ + "/dh.pem"};
}

bool TestTls::Run(const std::string& command) {
  int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  problem_ = "failed: " + command;
  return false;
}

}  // namespace irc_test

#include "danmu_servers.h"

#include <child_run.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace danmu_test {

namespace {

using Clock = std::chrono::steady_clock;

std::string Env(const char* name) {
  const char* value = getenv(name);
  return value ? value : "";
}

pid_t Spawn(const std::vector<std::string>& argv, int in, int out, const std::string& errorLog) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int error = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (in >= 0) dup2(in, 0);
  if (out >= 0) dup2(out, 1);
  if (error >= 0) {
    if (out < 0) dup2(error, 1);
    dup2(error, 2);
  }
  execv(args[0], args.data());
  _exit(127);
}

// Waits for `pid` until `deadline`; SIGKILL and a last wait when it is past.
bool Reap(pid_t pid, Clock::time_point deadline, int* status) {
  while (Clock::now() < deadline) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

}  // namespace

bool DanmuServers::Start(const Idle& idle, const std::vector<std::string>& extraArgs) {
  const std::string tls = Env("DANMU_TLS_DIR");
  if (tls.empty()) {
    problem_ = "DANMU_TLS_DIR is not set: run under scripts/danmu-loopback";
    return false;
  }
  events_.clear();
  pending_.clear();
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    problem_ = "no pipe";
    return false;
  }
  std::vector<std::string> argv = {"/usr/bin/python3", MIRAVO_DANMU_SERVERS, "--cert", tls + "/server.crt",
                                   "--key", tls + "/server.key"};
  argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
  pid_ = Spawn(argv, in[0], out[1], tls + "/servers.log");
  close(in[0]);
  close(out[1]);
  in_ = in[1];
  out_ = out[0];
  fcntl(out_, F_SETFL, O_NONBLOCK);
  if (pid_ < 0 || !WaitForEvent("ready", std::chrono::seconds(15), idle)) {
    std::ifstream log(tls + "/servers.log");
    problem_ = "the servers did not come up: " + std::string(std::istreambuf_iterator<char>(log), {});
    return false;
  }
  return true;
}

void DanmuServers::Read() {
  if (out_ < 0) return;
  char buffer[65536];
  ssize_t got;
  while ((got = read(out_, buffer, sizeof buffer)) > 0) pending_.append(buffer, static_cast<size_t>(got));
  size_t end;
  while ((end = pending_.find('\n')) != std::string::npos) {
    Json event = Json::parse(pending_.substr(0, end), nullptr, false);
    if (!event.is_discarded()) events_.push_back(std::move(event));
    pending_.erase(0, end + 1);
  }
}

size_t DanmuServers::Mark() {
  Read();
  return events_.size();
}

const std::vector<Json>& DanmuServers::Events() {
  Read();
  return events_;
}

void DanmuServers::Command(const Json& command, const Idle& idle, bool wait) {
  const size_t since = Mark();
  const std::string line = command.dump() + "\n";
  size_t sent = 0;
  while (in_ >= 0 && sent < line.size()) {
    const ssize_t n = write(in_, line.data() + sent, line.size() - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  if (wait) WaitFor([&](const Json& e) { return e.value("event", "") == "done"; }, std::chrono::seconds(30), idle, since);
}

const Json* DanmuServers::WaitFor(const std::function<bool(const Json&)>& match, std::chrono::milliseconds limit,
                                  const Idle& idle, size_t since) {
  const auto deadline = Clock::now() + limit;
  while (true) {
    Read();
    for (size_t i = since; i < events_.size(); ++i)
      if (match(events_[i])) return &events_[i];
    if (Clock::now() > deadline) return nullptr;
    if (idle) idle();
    pollfd p = {out_, POLLIN, 0};
    poll(&p, 1, 2);
  }
}

const Json* DanmuServers::WaitForEvent(const std::string& name, std::chrono::milliseconds limit, const Idle& idle,
                                       size_t since) {
  return WaitFor([&](const Json& e) { return e.value("event", "") == name; }, limit, idle, since);
}

void DanmuServers::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

void DanmuServers::Stop() {
  if (in_ >= 0) close(in_);
  in_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGCONT);  // a frozen one must be able to end
    int status = 0;
    Reap(pid_, Clock::now() + std::chrono::seconds(2), &status);
  }
  pid_ = -1;
  if (out_ >= 0) close(out_);
  out_ = -1;
}

bool RunInLoopback(const std::string& test, std::string* output, std::chrono::seconds limit) {
  char pattern[] = "/tmp/quendo-danmu-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  const std::string dir = pattern;
  // The script's namespaces exec in turn: the child is the inner test itself.
  const test_support::ChildRun run =
      test_support::RunChild({MIRAVO_DANMU_LOOPBACK, dir + "/tls", test_support::SelfPath(),
                              "--gtest_also_run_disabled_tests", "--gtest_filter=" + test},
                             dir + "/inner.log", limit);
  *output = run.output;
  std::ifstream servers(dir + "/tls/servers.log");
  const std::string serverLog(std::istreambuf_iterator<char>(servers), {});
  if (!serverLog.empty()) *output += "\nservers' log:\n" + serverLog;
  std::filesystem::remove_all(dir);
  return run.PassedOneTest();
}

}  // namespace danmu_test

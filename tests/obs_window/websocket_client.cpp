#include "websocket_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxMessage = 256u << 20;

std::string Base64(const unsigned char* data, std::size_t size) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < size; i += 3) {
    std::uint32_t n = std::uint32_t(data[i]) << 16;
    if (i + 1 < size) n |= std::uint32_t(data[i + 1]) << 8;
    if (i + 2 < size) n |= data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[n & 63] : '=';
  }
  return out;
}

int MillisecondsLeft(WebSocketClient::Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) throw std::runtime_error("timed out");
  return static_cast<int>(left.count());
}

void WaitFor(int fd, short events, WebSocketClient::Deadline deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, MillisecondsLeft(deadline));
    if (n > 0) return;
    if (n == 0) throw std::runtime_error("timed out");
    if (errno != EINTR) throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
  }
}

}  // namespace

WebSocketClient::WebSocketClient(std::uint16_t port, const std::string& subprotocol,
                                 Deadline deadline)
    : deadline_(deadline) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      int e = errno;
      close(fd_);
      throw std::runtime_error(std::string("connect: ") + std::strerror(e));
    }
    WaitFor(fd_, POLLOUT, deadline_);
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
      close(fd_);
      throw std::runtime_error(std::string("connect: ") + std::strerror(error));
    }
  }
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  unsigned char nonce[16];
  std::random_device random;
  for (auto& byte : nonce) byte = static_cast<unsigned char>(random());
  std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: " + Base64(nonce, sizeof nonce) +
                        "\r\nSec-WebSocket-Version: 13\r\n"
                        "Sec-WebSocket-Protocol: " + subprotocol + "\r\n\r\n";
  WriteAll(request.data(), request.size());

  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (buffer_.size() > 65536) throw std::runtime_error("upgrade answer too long");
    Fill();
  }
  std::string status = buffer_.substr(0, buffer_.find("\r\n"));
  if (status.compare(0, 12, "HTTP/1.1 101") != 0)
    throw std::runtime_error("upgrade refused: " + status);
  buffer_.erase(0, end + 4);
}

WebSocketClient::~WebSocketClient() {
  // A clean close: ours (1000, normal), then the peer's answer, for a
  // second at most, so the peer does not log the end as an abnormal one.
  try {
    SendFrame(0x8, std::string("\x03\xe8", 2));
    auto second = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    if (second < deadline_) deadline_ = second;
    for (;;) ReceiveText();
  } catch (const std::exception&) {
  }
  close(fd_);
}

void WebSocketClient::SendText(const std::string& text) { SendFrame(0x1, text); }

std::string WebSocketClient::ReceiveText() {
  std::string message;
  bool in_text = false;
  for (;;) {
    char head[2];
    ReadExact(head, 2);
    bool fin = head[0] & 0x80;
    int opcode = head[0] & 0x0f;
    bool masked = head[1] & 0x80;
    std::uint64_t length = head[1] & 0x7f;
    if (length == 126) {
      unsigned char ext[2];
      ReadExact(reinterpret_cast<char*>(ext), 2);
      length = (std::uint64_t(ext[0]) << 8) | ext[1];
    } else if (length == 127) {
      unsigned char ext[8];
      ReadExact(reinterpret_cast<char*>(ext), 8);
      length = 0;
      for (unsigned char byte : ext) length = (length << 8) | byte;
    }
    if (length > kMaxMessage || message.size() + length > kMaxMessage)
      throw std::runtime_error("message too long");
    char mask[4] = {0, 0, 0, 0};
    if (masked) ReadExact(mask, 4);
    std::string payload(static_cast<std::size_t>(length), '\0');
    ReadExact(payload.data(), payload.size());
    if (masked)
      for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= mask[i % 4];

    switch (opcode) {
      case 0x8:
        throw std::runtime_error("peer closed the connection");
      case 0x9:
        SendFrame(0xA, payload);
        continue;
      case 0xA:
        continue;
      case 0x1:
        in_text = true;
        message = payload;
        break;
      case 0x0:
        if (in_text) message += payload;
        break;
      default:  // binary: not ours
        in_text = false;
        break;
    }
    if (fin && in_text) return message;
  }
}

void WebSocketClient::SendFrame(std::uint8_t opcode, const std::string& payload) {
  std::string frame;
  frame += static_cast<char>(0x80 | opcode);
  std::uint64_t length = payload.size();
  if (length < 126) {
    frame += static_cast<char>(0x80 | length);
  } else if (length <= 0xffff) {
    frame += static_cast<char>(0x80 | 126);
    frame += static_cast<char>(length >> 8);
    frame += static_cast<char>(length & 0xff);
  } else {
    frame += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xff);
  }
  std::random_device random;
  char mask[4];
  for (auto& byte : mask) byte = static_cast<char>(random());
  frame.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ mask[i % 4]);
  WriteAll(frame.data(), frame.size());
}

void WebSocketClient::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = send(fd_, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      WaitFor(fd_, POLLOUT, deadline_);
    } else {
      throw std::runtime_error(std::string("send: ") + std::strerror(errno));
    }
  }
}

void WebSocketClient::ReadExact(char* data, std::size_t size) {
  while (buffer_.size() < size) Fill();
  std::memcpy(data, buffer_.data(), size);
  buffer_.erase(0, size);
}

void WebSocketClient::Fill() {
  char chunk[65536];
  for (;;) {
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return;
    }
    if (n == 0) throw std::runtime_error("peer closed the connection");
    if (errno != EAGAIN && errno != EINTR)
      throw std::runtime_error(std::string("recv: ") + std::strerror(errno));
    WaitFor(fd_, POLLIN, deadline_);
  }
}

// A WebSocket client (RFC 6455) for one test peer on loopback: a plain TCP
// connection to 127.0.0.1, the HTTP upgrade, text messages out (masked, as a
// client must send them) and text messages in (fragmented or not, with pings
// answered). Every call waits until one deadline at most.
//
// Leaves out: TLS, extensions (no compression is offered), binary messages
// (skipped), and checking the server's Sec-WebSocket-Accept digest: the peer
// is a program the test started itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class WebSocketClient {
public:
  using Deadline = std::chrono::steady_clock::time_point;

  // Connects to 127.0.0.1:port and upgrades to a WebSocket on path "/",
  // asking for the given subprotocol. Throws std::runtime_error on failure.
  WebSocketClient(std::uint16_t port, const std::string& subprotocol, Deadline deadline);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  void SendText(const std::string& text);
  // The next whole text message. Throws when the peer closes or the
  // deadline passes.
  std::string ReceiveText();

private:
  void SendFrame(std::uint8_t opcode, const std::string& payload);
  void WriteAll(const char* data, std::size_t size);
  void ReadExact(char* data, std::size_t size);
  // Reads what the socket has into buffer_, waiting until the deadline.
  void Fill();

  int fd_ = -1;
  Deadline deadline_;
  std::string buffer_;
};

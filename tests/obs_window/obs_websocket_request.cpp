// Sends one request to obs-websocket (protocol 5, no authentication) on
// 127.0.0.1 and prints the response's data as JSON.
//
//   obs-websocket-request --port PORT [--timeout SECONDS] [--image FILE]
//                         REQUEST_TYPE [REQUEST_DATA_JSON]
//
// A refused connection is tried again until the time limit (default 10 s),
// so the first call also waits for OBS to open its server. --image writes
// the response's "imageData" data URL (GetSourceScreenshot) decoded to FILE
// and leaves it out of the printed JSON.
//
// Exit status: 0 the request succeeded, 1 OBS refused it (its status is
// printed to stderr), 2 no answer (connection, protocol or time limit).
#include "websocket_client.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

enum OpCode { kHello = 0, kIdentify = 1, kIdentified = 2, kRequest = 6, kRequestResponse = 7 };

std::string DecodeBase64(const std::string& text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=') break;
    else throw std::runtime_error("imageData is not base64");
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

void WriteImage(const std::string& data_url, const std::string& path) {
  auto comma = data_url.find(',');
  if (data_url.compare(0, 5, "data:") != 0 || comma == std::string::npos ||
      data_url.compare(comma - 7, 7, ";base64") != 0)
    throw std::runtime_error("imageData is not a base64 data URL");
  std::ofstream file(path, std::ios::binary);
  file << DecodeBase64(data_url.substr(comma + 1));
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

Json Receive(WebSocketClient& client, int expected_op) {
  for (;;) {
    Json message = Json::parse(client.ReceiveText());
    if (message.value("op", -1) == expected_op) return message.at("d");
    // Anything else (events) is not asked for; skip it.
  }
}

int Usage() {
  std::cerr << "usage: obs-websocket-request --port PORT [--timeout SECONDS] [--image FILE] "
               "REQUEST_TYPE [REQUEST_DATA_JSON]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long port = 0;
  double timeout = 10;
  std::string image_path, request_type;
  Json request_data;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--timeout" && i + 1 < argc) {
      timeout = std::strtod(argv[++i], nullptr);
    } else if (arg == "--image" && i + 1 < argc) {
      image_path = argv[++i];
    } else if (request_type.empty()) {
      request_type = arg;
    } else if (request_data.is_null()) {
      request_data = Json::parse(arg, nullptr, false);
      if (!request_data.is_object()) return Usage();
    } else {
      return Usage();
    }
  }
  if (port <= 0 || port > 65535 || request_type.empty() || !(timeout > 0)) return Usage();
  auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(timeout * 1000));

  try {
    std::unique_ptr<WebSocketClient> client;
    for (;;) {
      try {
        client = std::make_unique<WebSocketClient>(static_cast<std::uint16_t>(port),
                                                   "obswebsocket.json", deadline);
        break;
      } catch (const std::runtime_error& error) {
        if (std::strstr(error.what(), "refused") == nullptr || Clock::now() >= deadline) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    Json hello = Receive(*client, kHello);
    if (hello.contains("authentication"))
      throw std::runtime_error("the server asks for a password; this client sends none");
    client->SendText(Json{{"op", kIdentify},
                          {"d", {{"rpcVersion", hello.value("rpcVersion", 1)},
                                 {"eventSubscriptions", 0}}}}
                         .dump());
    Receive(*client, kIdentified);

    Json request = {{"requestType", request_type}, {"requestId", "1"}};
    if (!request_data.is_null()) request["requestData"] = request_data;
    client->SendText(Json{{"op", kRequest}, {"d", request}}.dump());
    Json response = Receive(*client, kRequestResponse);

    const Json& status = response.at("requestStatus");
    if (!status.value("result", false)) {
      std::cerr << request_type << " refused: " << status.dump() << "\n";
      return 1;
    }
    Json data = response.value("responseData", Json::object());
    if (!image_path.empty()) {
      WriteImage(data.at("imageData").get<std::string>(), image_path);
      data.erase("imageData");
    }
    std::cout << data.dump() << "\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "obs-websocket-request: " << request_type << ": " << error.what() << "\n";
    return 2;
  }
}

/*
 * Connects the load generators to a local port through two string buffers and adds the MQTT
 * handshakes on top. Data to send collects in the outgoing buffer until Flush hands it to the
 * socket, and Fill appends what arrives to the incoming one, where Receive finds the whole
 * packets. The MQTT constructor and Subscribe both wait for their acknowledgement, so a caller can
 * go on at once. Errors end the program instead of being returned.
 */
#include "bench/client.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

namespace ostrel::bench {

void Fail(std::string_view what) {
  fmt::print(stderr, "{}\n", what);
  std::_Exit(2);
}

std::uint16_t ParsePort(std::string_view text) {
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.begin(), text.end(), port);
  if (error != std::errc() || end != text.end()) {
    Fail(fmt::format("not a port: {}", text));
  }
  return port;
}

// Works on its own copy, as sorting reorders it. The index rounds down: of 250 times, p99 is
// element 247.
std::string Percentiles(std::vector<Clock::duration> times) {
  std::ranges::sort(times);
  const auto micros = [&](std::size_t percent) {
    return std::chrono::duration<double, std::micro>(times[times.size() * percent / 100]).count();
  };
  return fmt::format(R"("p50_us":{:.1f},"p99_us":{:.1f})", micros(50), micros(99));
}

Connection::Connection(std::uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
  const int on = 1;
  const timeval limit{.tv_sec = 2};
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const sockaddr_in to{AF_INET, htons(port), {htonl(INADDR_LOOPBACK)}};
  if (connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    Fail("cannot connect");
  }
}

Connection::~Connection() { close(fd_); }

void Connection::Flush() {
  if (out.empty()) {
    return;
  }
  // A full socket buffer gives EAGAIN and leaves the rest for a later call. A closed peer gives an
  // error instead of SIGPIPE.
  const ssize_t sent = send(fd_, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0 && errno != EAGAIN) {
    Fail("send failed");
  }
  if (sent > 0) {
    out.erase(0, static_cast<std::size_t>(sent));
  }
}

void Connection::Fill() {
  static std::array<char, 1 << 17> chunk;
  const ssize_t received = recv(fd_, chunk.data(), chunk.size(), 0);
  if (received <= 0) {
    Fail("connection closed or timed out");
  }
  in.append(chunk.data(), static_cast<std::size_t>(received));
}

std::string U16(std::size_t number) {
  return {static_cast<char>(number >> 8U), static_cast<char>(number)};
}

std::string Text(std::string_view text) { return U16(text.size()).append(text); }

MqttClient::MqttClient(std::uint16_t port, std::string_view id) : Connection(port) {
  Queue(Packet::kConnect, 0, Text("MQTT") + "\x04\x02" + U16(60) + Text(id));
  Expect(Packet::kConnack, 0);
}

void MqttClient::Subscribe(std::string_view filter, unsigned qos) {
  // One fixed packet ID is enough, because Expect waits for the answer before another request can
  // use it.
  Queue(Packet::kSubscribe, 2, U16(1) + Text(filter) + static_cast<char>(qos));
  Expect(Packet::kSuback, qos);
}

void MqttClient::Expect(Packet expected, unsigned code) {
  Flush();
  for (bool seen = false; !seen;) {
    Receive([&](Packet type, unsigned /*flags*/, std::string_view body) {
      if (seen) {
        return;  // A retained message.
      }
      // The last byte is CONNACK's return code or SUBACK's granted QoS, so a subscription granted
      // at a lower QoS fails too.
      seen = type == expected && body.ends_with(static_cast<char>(code));
      if (!seen) {
        Fail("CONNECT or SUBSCRIBE refused");
      }
    });
  }
}

}  // namespace ostrel::bench

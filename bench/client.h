#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the load generators share. A failure ends the program with exit code 2.
namespace ostrel::bench {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(std::string_view what);

std::uint16_t ParsePort(std::string_view text);

// Returns `"p50_us":...,"p99_us":...` for a series that is not empty.
std::string Percentiles(std::vector<Clock::duration> times);

// A connection to 127.0.0.1 with a buffer in each direction.
class Connection {
 public:
  explicit Connection(std::uint16_t port);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  int Descriptor() const { return fd_; }

  // Sends as much of `out` as the socket takes without waiting.
  void Flush();

  // Reads once, waiting two seconds at most, and appends to `in`.
  void Fill();

  std::string in;
  std::string out;

 private:
  int fd_;
};

enum class Packet : std::uint8_t {
  kConnect = 1,
  kConnack,
  kPublish,
  kPuback,
  kPubrec,
  kPubrel,
  kPubcomp,
  kSubscribe,
  kSuback,
  kDisconnect = 14,
};

// MQTT's forms of a 16-bit number and of a text.
std::string U16(std::size_t number);
std::string Text(std::string_view text);

// An MQTT 3.1.1 client for packets whose bodies are shorter than 128 bytes.
class MqttClient : public Connection {
 public:
  MqttClient(std::uint16_t port, std::string_view id);

  void Subscribe(std::string_view filter, unsigned qos);

  void Queue(Packet type, unsigned flags, std::string_view body) {
    out += static_cast<char>((static_cast<unsigned>(type) << 4U) | flags);
    out += static_cast<char>(body.size());
    out += body;
  }

  // Reads once and calls handle(type, flags, body) for each complete packet.
  void Receive(auto handle) {
    Fill();
    std::string_view rest = in;
    while (rest.size() >= 2) {
      const unsigned first = static_cast<std::uint8_t>(rest[0]);
      const std::size_t length = static_cast<std::uint8_t>(rest[1]);
      if (length > 127) {
        Fail("packet longer than any that was sent");
      }
      if (rest.size() < 2 + length) {
        break;
      }
      handle(static_cast<Packet>(first >> 4U), first & 0xFU, rest.substr(2, length));
      rest.remove_prefix(2 + length);
    }
    in.erase(0, in.size() - rest.size());
  }

 private:
  // Sends what is queued and waits for a reply that ends in the given code.
  void Expect(Packet expected, unsigned code);
};

}  // namespace ostrel::bench

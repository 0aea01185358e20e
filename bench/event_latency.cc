// Measures the time from a CCU's XML-RPC event to its arrival at an MQTT subscriber, for an Ostrel
// on 127.0.0.1. Like the CCU, it sends one event at a time on a connection that it keeps alive.
//
//   event_latency HTTP_PORT MQTT_PORT INTERFACE_ID DEVICE CHANNEL INTEGER_PARAMETER
//
// Prints one JSON line. Exit code 2 means a usage or connection error, or a wrong message.

#include <fmt/format.h>

#include "bench/client.h"

namespace ostrel::bench {
namespace {

constexpr auto kSendTime = std::chrono::milliseconds(1400);

struct Source {
  std::string_view interface_id;
  std::string_view device;
  std::string_view channel;
  std::string_view parameter;
};

std::string EventRequest(const Source& source, int value) {
  const std::string call =
      fmt::format(R"(<?xml version="1.0"?><methodCall><methodName>event</methodName><params>)"
                  "<param><value>{}</value></param><param><value>{}:{}</value></param>"
                  "<param><value>{}</value></param><param><value><i4>{}</i4></value></param>"
                  "</params></methodCall>",
                  source.interface_id, source.device, source.channel, source.parameter, value);
  return fmt::format(
      "POST /RPC2 HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\n"
      "Content-Length: {}\r\n\r\n{}",
      call.size(), call);
}

void AwaitMessage(MqttClient& subscriber, int value) {
  const std::string expected = fmt::format(R"("v":{},)", value);
  for (bool seen = false; !seen;) {
    subscriber.Receive([&](Packet /*type*/, unsigned flags, std::string_view body) {
      if ((flags & 1U) != 0) {
        return;  // Retained from an earlier run.
      }
      seen = body.find(expected) != std::string_view::npos;
      if (!seen) {
        Fail("unexpected message");
      }
    });
  }
}

void AwaitReply(Connection& ccu) {
  while (ccu.in.find("</methodResponse>") == std::string::npos) {
    ccu.Fill();
  }
  ccu.in.clear();
}

void Measure(std::uint16_t http_port, std::uint16_t mqtt_port, const Source& source) {
  Connection ccu(http_port);
  MqttClient subscriber(mqtt_port, "eventlatency");
  subscriber.Subscribe(
      fmt::format("device/status/{}/{}/{}", source.device, source.channel, source.parameter), 0);

  std::vector<Clock::duration> latencies;
  const auto end = Clock::now() + kSendTime;
  for (int value = 0; Clock::now() < end; ++value) {
    ccu.out = EventRequest(source, value);
    const auto sent_at = Clock::now();
    ccu.Flush();
    AwaitMessage(subscriber, value);
    latencies.push_back(Clock::now() - sent_at);
    AwaitReply(ccu);
  }
  fmt::print("{{\"events\":{},{}}}\n", latencies.size(), Percentiles(latencies));
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel::bench;
  if (argc != 7) {
    Fail("usage: event_latency HTTP_PORT MQTT_PORT INTERFACE_ID DEVICE CHANNEL INTEGER_PARAMETER");
  }
  Measure(ParsePort(argv[1]), ParsePort(argv[2]), {argv[3], argv[4], argv[5], argv[6]});
}

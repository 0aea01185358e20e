// The input is a stream of MQTT packets.

#include <string>
#include <variant>

#include "fuzz/support.h"
#include "mqttbroker/message/packet.h"
#include "mqttbroker/message/wire.h"

namespace ostrel::fuzz {
namespace {

using namespace mqttbroker::message;

// Encodes from the fields, where a decoded packet would just be copied.
Result<std::string> Rebuild(Packet& packet) {
  return std::visit(
      [](Message& msg) {
        Must(msg.SetRemainingLength(0));
        return msg.Encode();
      },
      packet);
}

void CheckPacket(std::string_view bytes) {
  Result<Packet> packet = Decode(bytes);
  if (!packet) {
    return;
  }
  Check(Must(std::visit([](Message& msg) { return msg.Encode(); }, *packet)) == bytes);

  if (const auto* publish = std::get_if<PublishMessage>(&*packet)) {
    const PublishMessage clone = Must(publish->Clone());
    Check(ValidTopic(publish->Topic()) && ValidQos(publish->QoS()));
    Check(clone.Topic() == publish->Topic() && clone.Payload() == publish->Payload());
  }

  if (const Result<std::string> rebuilt = Rebuild(*packet)) {
    Packet again = Must(Decode(*rebuilt));
    Check(AsMessage(again).String() == AsMessage(*packet).String());
    Check(Must(Rebuild(again)) == *rebuilt);
  }
}

}  // namespace

void Fuzz(std::string_view input) {
  while (!input.empty()) {
    const auto frame = ParseFrame(input);
    // A copy, so that reading beyond the packet is a finding.
    const std::string bytes(frame ? input.substr(0, frame->Total()) : input);
    CheckPacket(bytes);
    input.remove_prefix(bytes.size());
  }
}

}  // namespace ostrel::fuzz

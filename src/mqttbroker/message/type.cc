#include "mqttbroker/message/type.h"

#include <array>

namespace ostrel::mqttbroker::message {
namespace {

struct Texts {
  std::string_view name;
  std::string_view codec;
  std::string_view desc;
};

constexpr auto kTexts = std::to_array<Texts>({
    {"RESERVED", "header", "Reserved"},
    {"CONNECT", "connect", "Client request to connect to Server"},
    {"CONNACK", "connack", "Connect acknowledgement"},
    {"PUBLISH", "publish", "Publish message"},
    {"PUBACK", "puback", "Publish acknowledgement"},
    {"PUBREC", "puback", "Publish received (assured delivery part 1)"},
    {"PUBREL", "puback", "Publish release (assured delivery part 2)"},
    {"PUBCOMP", "puback", "Publish complete (assured delivery part 3)"},
    {"SUBSCRIBE", "subscribe", "Client subscribe request"},
    {"SUBACK", "suback", "Subscribe acknowledgement"},
    {"UNSUBSCRIBE", "unsubscribe", "Unsubscribe request"},
    {"UNSUBACK", "puback", "Unsubscribe acknowledgement"},
    {"PINGREQ", "disconnect", "PING request"},
    {"PINGRESP", "disconnect", "PING response"},
    {"DISCONNECT", "disconnect", "Client is disconnecting"},
    {"RESERVED2", "header", "Reserved"},
});

Texts TextsOf(Type type) {
  const auto index = static_cast<size_t>(type);
  return index < kTexts.size() ? kTexts[index] : Texts{"UNKNOWN", "header", "UNKNOWN"};
}

}  // namespace

std::string_view Name(Type type) { return TextsOf(type).name; }
std::string_view Desc(Type type) { return TextsOf(type).desc; }
std::string_view CodecName(Type type) { return TextsOf(type).codec; }

}  // namespace ostrel::mqttbroker::message

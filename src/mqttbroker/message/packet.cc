#include "mqttbroker/message/packet.h"

#include <array>
#include <utility>

namespace ostrel::mqttbroker::message {
namespace {

template <size_t... kIndex>
constexpr auto Makers(std::index_sequence<kIndex...> /*indices*/) {
  return std::array{+[] { return Result<Packet>(tl::in_place, std::in_place_index<kIndex>); }...};
}

constexpr auto kMakers = Makers(std::make_index_sequence<std::variant_size_v<Packet>>());

}  // namespace

Result<Packet> New(Type type) {
  if (!Valid(type)) {
    return Errorf("msgtype/NewMessage: Invalid message type {}", fmt::underlying(type));
  }
  return kMakers[static_cast<size_t>(type) - 1]();
}

Result<Packet> Decode(std::string_view buf) {
  Result<Packet> packet = New(buf.empty() ? Type::kReserved : TypeOf(buf.front()));
  if (packet) {
    if (auto read = std::visit([&](Message& msg) { return msg.Decode(buf); }, *packet); !read) {
      packet = Result<Packet>(std::move(read.error()));
    }
  }
  return packet;
}

}  // namespace ostrel::mqttbroker::message

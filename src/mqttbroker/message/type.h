#pragma once

#include <cstdint>
#include <string_view>

namespace ostrel::mqttbroker::message {

// The high nibble of a packet's first byte.
enum class Type : std::uint8_t {
  kReserved,
  kConnect,
  kConnack,
  kPublish,
  kPuback,
  kPubrec,
  kPubrel,
  kPubcomp,
  kSubscribe,
  kSuback,
  kUnsubscribe,
  kUnsuback,
  kPingreq,
  kPingresp,
  kDisconnect,
  kReserved2,
};

constexpr bool Valid(Type type) { return type > Type::kReserved && type < Type::kReserved2; }

constexpr std::uint8_t DefaultFlags(Type type) {
  return type == Type::kPubrel || type == Type::kSubscribe || type == Type::kUnsubscribe ? 2 : 0;
}

constexpr Type TypeOf(char first_byte) {
  return static_cast<Type>(static_cast<std::uint8_t>(first_byte) >> 4);
}

// "PUBLISH" and "Publish message"; both are "UNKNOWN" beyond the sixteen types.
std::string_view Name(Type type);
std::string_view Desc(Type type);

// What the errors of a type's codec begin with. Types with one layout share it.
std::string_view CodecName(Type type);

}  // namespace ostrel::mqttbroker::message

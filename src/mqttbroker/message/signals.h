#pragma once

#include "mqttbroker/message/message.h"
#include "mqttbroker/message/wire.h"

// The packets that carry nothing, or nothing but an identifier.
namespace ostrel::mqttbroker::message {

template <Type kType>
class EmptyMessage final : public Message {
 public:
  EmptyMessage() : Message(kType) {}

 private:
  size_t BodyLength() const override { return 0; }
  Result<> EncodeBody(std::span<char> /*out*/) override { return {}; }
  Result<> DecodeBody(std::string_view& /*body*/) override { return {}; }
};

using PingreqMessage = EmptyMessage<Type::kPingreq>;
using PingrespMessage = EmptyMessage<Type::kPingresp>;
using DisconnectMessage = EmptyMessage<Type::kDisconnect>;

template <Type kType>
class IdentifierMessage final : public Message {
 public:
  // `id` is that of the packet that this one answers.
  explicit IdentifierMessage(std::uint16_t id = 0) : Message(kType) { SetPacketID(id); }

  std::string String() const override {
    return fmt::format("{}, Packet ID={}", Message::String(), PacketIDBytes());
  }

 private:
  size_t BodyLength() const override { return 2; }

  Result<> EncodeBody(std::span<char> out) override {
    WriteUint16(out, PacketID());
    return {};
  }

  Result<> DecodeBody(std::string_view& body) override { return ReadPacketID(body); }
};

using PubackMessage = IdentifierMessage<Type::kPuback>;
using PubrecMessage = IdentifierMessage<Type::kPubrec>;
using PubrelMessage = IdentifierMessage<Type::kPubrel>;
using PubcompMessage = IdentifierMessage<Type::kPubcomp>;
using UnsubackMessage = IdentifierMessage<Type::kUnsuback>;

}  // namespace ostrel::mqttbroker::message

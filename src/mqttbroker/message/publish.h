#pragma once

#include <memory>

#include "mqttbroker/message/message.h"

namespace ostrel::mqttbroker::message {

// A PUBLISH packet, which is also what in-process publishers and subscribers exchange. Cheap to
// copy; to keep one beyond the life of its topic and payload, keep a Clone.
class PublishMessage final : public Message {
 public:
  PublishMessage() : Message(Type::kPublish) {}

  std::string_view Topic() const { return topic_; }
  Result<> SetTopic(std::string_view topic);

  std::string_view Payload() const { return payload_; }
  void SetPayload(std::string_view payload);

  std::uint8_t QoS() const { return static_cast<std::uint8_t>((Flags() & kQos) >> 1); }
  Result<> SetQoS(std::uint8_t qos);

  // Sets the QoS to `limit` if it is higher.
  void LimitQoS(std::uint8_t limit);

  bool Retain() const { return (Flags() & kRetain) != 0; }
  void SetRetain(bool on) { SetFlags(kRetain, on ? kRetain : 0); }

  bool Dup() const { return (Flags() & kDup) != 0; }
  void SetDup(bool on) { SetFlags(kDup, on ? kDup : 0); }

  // A packet that owns its bytes, and shares them with its copies.
  Result<PublishMessage> Clone() const;

  std::string String() const override;

 private:
  static constexpr std::uint8_t kRetain = 0x1;
  static constexpr std::uint8_t kQos = 0x6;
  static constexpr std::uint8_t kDup = 0x8;

  Result<> Check() const override;
  size_t BodyLength() const override;
  Result<> EncodeBody(std::span<char> out) override;
  Result<> DecodeBody(std::string_view& body) override;

  void ChangeQoS(std::uint8_t qos);

  std::string_view topic_;
  std::string_view payload_;
  std::shared_ptr<const std::string> owned_;  // What the views of a clone refer into.
};

// What a PUBLISH tells before its payload.
struct PublishHead {
  std::string_view topic;
  std::uint8_t qos = 0;
  std::uint16_t packet_id = 0;  // 0 with QoS 0.
};

// Reads it from the start of a packet, which need not be whole.
Result<PublishHead> ReadPublishHead(std::string_view start);

}  // namespace ostrel::mqttbroker::message

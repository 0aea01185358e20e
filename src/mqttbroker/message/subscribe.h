#pragma once

#include <vector>

#include "mqttbroker/message/message.h"

// The packets that carry a list with one entry for each topic filter.
namespace ostrel::mqttbroker::message {

class SubscribeMessage final : public Message {
 public:
  SubscribeMessage() : Message(Type::kSubscribe) {}

  // Two lists of one length. Decoding does not check the QoS.
  const std::vector<std::string_view>& Topics() const { return topics_; }
  const std::vector<std::uint8_t>& Qos() const { return qos_; }

  // Only replaces the QoS of a filter that is already there.
  Result<> AddTopic(std::string_view filter, std::uint8_t qos);
  void RemoveTopic(std::string_view filter);
  bool TopicExists(std::string_view filter) const;

  // kQosFailure for a filter that is not there.
  std::uint8_t TopicQos(std::string_view filter) const;

  std::string String() const override;

 private:
  size_t BodyLength() const override;
  Result<> EncodeBody(std::span<char> out) override;
  Result<> DecodeBody(std::string_view& body) override;

  std::vector<std::string_view> topics_;
  std::vector<std::uint8_t> qos_;
};

class SubackMessage final : public Message {
 public:
  SubackMessage() : Message(Type::kSuback) {}

  // For each filter of the SUBSCRIBE, the granted QoS or kQosFailure.
  const std::vector<std::uint8_t>& ReturnCodes() const { return return_codes_; }
  Result<> AddReturnCode(std::uint8_t code);

  // Stops at the first invalid code.
  Result<> AddReturnCodes(std::span<const std::uint8_t> codes);

  std::string String() const override;

 private:
  size_t BodyLength() const override { return 2 + return_codes_.size(); }
  Result<> EncodeBody(std::span<char> out) override;
  Result<> DecodeBody(std::string_view& body) override;

  std::vector<std::uint8_t> return_codes_;
};

class UnsubscribeMessage final : public Message {
 public:
  UnsubscribeMessage() : Message(Type::kUnsubscribe) {}

  const std::vector<std::string_view>& Topics() const { return topics_; }

  // Does nothing for a filter that is already there.
  void AddTopic(std::string_view filter);
  void RemoveTopic(std::string_view filter);
  bool TopicExists(std::string_view filter) const;

  std::string String() const override;

 private:
  size_t BodyLength() const override;
  Result<> EncodeBody(std::span<char> out) override;
  Result<> DecodeBody(std::string_view& body) override;

  std::vector<std::string_view> topics_;
};

}  // namespace ostrel::mqttbroker::message

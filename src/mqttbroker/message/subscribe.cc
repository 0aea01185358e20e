#include "mqttbroker/message/subscribe.h"

#include <algorithm>

#include "lib/text/unicode.h"
#include "mqttbroker/message/wire.h"

namespace ostrel::mqttbroker::message {
namespace {

using Filters = std::vector<std::string_view>;

std::optional<size_t> IndexOf(const Filters& filters, std::string_view filter) {
  const auto found = std::ranges::find(filters, filter);
  if (found == filters.end()) {
    return std::nullopt;
  }
  return static_cast<size_t>(found - filters.begin());
}

void EraseAt(auto& list, size_t index) {
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

// The length of the identifier and the filters.
size_t ListLength(const Filters& filters) {
  size_t length = 2;
  for (const std::string_view filter : filters) {
    length += LPLength(filter);
  }
  return length;
}

bool ValidReturnCode(std::uint8_t code) { return ValidQos(code) || code == kQosFailure; }

}  // namespace

Result<> SubscribeMessage::AddTopic(std::string_view filter, std::uint8_t qos) {
  if (!ValidQos(qos)) {
    return Errorf("Invalid QoS {}", qos);
  }
  if (const auto index = IndexOf(topics_, filter)) {
    qos_[*index] = qos;
  } else {
    topics_.push_back(filter);
    qos_.push_back(qos);
  }
  MarkChanged();
  return {};
}

void SubscribeMessage::RemoveTopic(std::string_view filter) {
  if (const auto index = IndexOf(topics_, filter)) {
    EraseAt(topics_, *index);
    EraseAt(qos_, *index);
  }
  MarkChanged();
}

bool SubscribeMessage::TopicExists(std::string_view filter) const {
  return IndexOf(topics_, filter).has_value();
}

std::uint8_t SubscribeMessage::TopicQos(std::string_view filter) const {
  const auto index = IndexOf(topics_, filter);
  return index ? qos_[*index] : kQosFailure;
}

std::string SubscribeMessage::String() const {
  std::string line = fmt::format("{}, Packet ID={}", Message::String(), PacketID());
  for (size_t i = 0; i < topics_.size(); ++i) {
    line += fmt::format(", Topic[{}]={}/{}", i, text::Quote(topics_[i]), qos_[i]);
  }
  return line;
}

size_t SubscribeMessage::BodyLength() const { return ListLength(topics_) + qos_.size(); }

Result<> SubscribeMessage::EncodeBody(std::span<char> out) {
  AssignPacketID();
  WriteUint16(out, PacketID());
  for (size_t i = 0; i < topics_.size(); ++i) {
    RETURN_IF_ERROR(WriteLPBytes(out, topics_[i]));
    WriteByte(out, qos_[i]);
  }
  return {};
}

Result<> SubscribeMessage::DecodeBody(std::string_view& body) {
  RETURN_IF_ERROR(ReadPacketID(body));
  if (body.empty()) {
    return Error("subscribe/Decode: Empty topic list");
  }
  topics_.clear();
  qos_.clear();
  while (!body.empty()) {
    ASSIGN_OR_RETURN(const std::string_view filter, ReadLPBytes(body));
    ASSIGN_OR_RETURN(const std::uint8_t qos, ReadByte(body));
    topics_.push_back(filter);
    qos_.push_back(qos);
  }
  return {};
}

Result<> SubackMessage::AddReturnCode(std::uint8_t code) {
  if (!ValidReturnCode(code)) {
    return Errorf("suback/AddReturnCode: Invalid return code {}. Must be 0, 1, 2, 0x80", code);
  }
  return_codes_.push_back(code);
  MarkChanged();
  return {};
}

Result<> SubackMessage::AddReturnCodes(std::span<const std::uint8_t> codes) {
  for (const std::uint8_t code : codes) {
    RETURN_IF_ERROR(AddReturnCode(code));
  }
  return {};
}

std::string SubackMessage::String() const {
  return fmt::format("{}, Packet ID={}, Return Codes=[{}]", Message::String(), PacketID(),
                     fmt::join(return_codes_, " "));
}

Result<> SubackMessage::EncodeBody(std::span<char> out) {
  WriteUint16(out, PacketID());
  for (const std::uint8_t code : return_codes_) {
    WriteByte(out, code);
  }
  return {};
}

Result<> SubackMessage::DecodeBody(std::string_view& body) {
  RETURN_IF_ERROR(ReadPacketID(body));
  return_codes_.clear();
  while (!body.empty()) {
    ASSIGN_OR_RETURN(const std::uint8_t code, ReadByte(body));
    if (!ValidReturnCode(code)) {
      return Errorf("suback/Decode: Invalid return code {} for topic {}", code,
                    return_codes_.size());
    }
    return_codes_.push_back(code);
  }
  return {};
}

void UnsubscribeMessage::AddTopic(std::string_view filter) {
  if (!TopicExists(filter)) {
    topics_.push_back(filter);
    MarkChanged();
  }
}

void UnsubscribeMessage::RemoveTopic(std::string_view filter) {
  if (const auto index = IndexOf(topics_, filter)) {
    EraseAt(topics_, *index);
  }
  MarkChanged();
}

bool UnsubscribeMessage::TopicExists(std::string_view filter) const {
  return IndexOf(topics_, filter).has_value();
}

std::string UnsubscribeMessage::String() const {
  std::string line = Message::String();
  for (size_t i = 0; i < topics_.size(); ++i) {
    line += fmt::format(", Topic{}={}", i, topics_[i]);
  }
  return line;
}

size_t UnsubscribeMessage::BodyLength() const { return ListLength(topics_); }

Result<> UnsubscribeMessage::EncodeBody(std::span<char> out) {
  AssignPacketID();
  WriteUint16(out, PacketID());
  for (const std::string_view filter : topics_) {
    RETURN_IF_ERROR(WriteLPBytes(out, filter));
  }
  return {};
}

Result<> UnsubscribeMessage::DecodeBody(std::string_view& body) {
  RETURN_IF_ERROR(ReadPacketID(body));
  if (body.empty()) {
    return Error("unsubscribe/Decode: Empty topic list");
  }
  topics_.clear();
  while (!body.empty()) {
    ASSIGN_OR_RETURN(const std::string_view filter, ReadLPBytes(body));
    topics_.push_back(filter);
  }
  return {};
}

}  // namespace ostrel::mqttbroker::message

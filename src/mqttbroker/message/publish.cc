#include "mqttbroker/message/publish.h"

#include <algorithm>
#include <utility>

#include "lib/text/unicode.h"
#include "mqttbroker/message/wire.h"

namespace ostrel::mqttbroker::message {
namespace {

Error InvalidTopic(std::string_view operation, std::string_view topic) {
  return Errorf(
      "publish/{}: Invalid topic name ({}). Must not be empty or contain wildcard characters",
      operation, topic);
}

}  // namespace

Result<> PublishMessage::SetTopic(std::string_view topic) {
  if (!ValidTopic(topic)) {
    return InvalidTopic("SetTopic", topic);
  }
  topic_ = topic;
  MarkChanged();
  return {};
}

void PublishMessage::SetPayload(std::string_view payload) {
  payload_ = payload;
  MarkChanged();
}

Result<> PublishMessage::SetQoS(std::uint8_t qos) {
  if (!ValidQos(qos)) {
    return Errorf("publish/SetQoS: Invalid QoS {}", qos);
  }
  ChangeQoS(qos);
  return {};
}

void PublishMessage::LimitQoS(std::uint8_t limit) { ChangeQoS(std::min(QoS(), limit)); }

void PublishMessage::ChangeQoS(std::uint8_t qos) {
  if ((qos == 0) != (QoS() == 0)) {
    MarkChanged();  // The identifier comes or goes.
  }
  SetFlags(kQos, unsigned{qos} << 1);
}

Result<PublishMessage> PublishMessage::Clone() const {
  ASSIGN_OR_RETURN(std::string bytes, PublishMessage(*this).Encode());
  PublishMessage clone;
  clone.owned_ = std::make_shared<const std::string>(std::move(bytes));
  RETURN_IF_ERROR(clone.Decode(*clone.owned_));
  return clone;
}

std::string PublishMessage::String() const {
  return fmt::format("{}, Topic={}, Packet ID={}, QoS={}, Retained={}, Dup={}, Payload={}",
                     Message::String(), text::Quote(topic_), PacketIDBytes(), QoS(), Retain(),
                     Dup(), ByteList(payload_));
}

Result<> PublishMessage::Check() const {
  if (topic_.empty()) {
    return Error("publish/Encode: Topic name is empty");
  }
  return {};
}

size_t PublishMessage::BodyLength() const {
  return LPLength(topic_) + (QoS() != 0 ? 2 : 0) + payload_.size();
}

Result<> PublishMessage::EncodeBody(std::span<char> out) {
  RETURN_IF_ERROR(WriteLPBytes(out, topic_));
  if (QoS() != 0) {
    AssignPacketID();
    WriteUint16(out, PacketID());
  }
  WriteBytes(out, payload_);
  return {};
}

Result<> PublishMessage::DecodeBody(std::string_view& body) {
  ASSIGN_OR_RETURN(topic_, ReadLPBytes(body));
  if (!ValidTopic(topic_)) {
    return InvalidTopic("Decode", topic_);
  }
  if (QoS() != 0) {
    RETURN_IF_ERROR(ReadPacketID(body));
  }
  payload_ = std::exchange(body, {});
  return {};
}

Result<PublishHead> ReadPublishHead(std::string_view start) {
  const auto frame = ParseFrame(start);
  if (!frame || TypeOf(start.front()) != Type::kPublish) {
    return Error("publish/ReadPublishHead: No PUBLISH starts here");
  }
  PublishHead head{.qos = static_cast<std::uint8_t>(start.front() >> 1 & 3)};
  if (!ValidQos(head.qos)) {
    return Errorf("header/Decode: Invalid QoS ({}) for PUBLISH message", head.qos);
  }
  std::string_view body = start.substr(frame->header_length);
  ASSIGN_OR_RETURN(head.topic, ReadLPBytes(body));
  if (!ValidTopic(head.topic)) {
    return InvalidTopic("ReadPublishHead", head.topic);
  }
  if (head.qos != 0) {
    ASSIGN_OR_RETURN(head.packet_id, ReadUint16(body));
  }
  return head;
}

}  // namespace ostrel::mqttbroker::message

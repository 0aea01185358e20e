/*
 * Implements what the packet kinds share: first byte, remaining length, packet identifier, and the
 * choice between copying and rebuilding. Decode keeps a view of the whole buffer in `dbuf_` and
 * ReadPacketID notes in `id_offset_` where the identifier lies, so that Encode can copy the buffer
 * and patch first byte and identifier. While `dirty_` is set, Encode instead calls the subclass's
 * Check, BodyLength and EncodeBody, in that order.
 */
#include "mqttbroker/message/message.h"

#include <algorithm>
#include <atomic>

#include "mqttbroker/message/wire.h"

namespace ostrel::mqttbroker::message {

bool ValidTopic(std::string_view topic) {
  return !topic.empty() && std::ranges::none_of(topic, [](char c) { return c == '#' || c == '+'; });
}

std::uint16_t NextPacketID() {
  static std::atomic<unsigned> counter = 0;
  std::uint16_t id = 0;
  while (id == 0) {
    // The low 16 bits are 0 at each multiple of 65,536, and the loop then draws again: 65,536 is
    // skipped and 65,537 becomes 1.
    id = static_cast<std::uint16_t>(++counter);
  }
  return id;
}

Result<> Message::SetType(message::Type type) {
  if (!Valid(type)) {
    return Errorf("header/SetType: Invalid control packet type {}", fmt::underlying(type));
  }
  type_ = type;
  flags_ = DefaultFlags(type);
  return {};
}

Result<> Message::SetRemainingLength(size_t length) {
  if (length > kMaxRemainingLength) {
    return Errorf("header/SetLength: Remaining length ({}) out of bound (max {}, min 0)", length,
                  kMaxRemainingLength);
  }
  remlen_ = length;
  // Forces a rebuild, in which Encode replaces a length set by hand with the one it computes.
  MarkChanged();
  return {};
}

void Message::SetPacketID(std::uint16_t id) {
  if (id == 0) {
    return;
  }
  packet_id_ = id;
  // Where the decoded bytes hold an identifier, Copy overwrites it in place. Without such a place
  // the packet must be built anew.
  if (id_offset_ == 0) {
    MarkChanged();
  }
}

size_t Message::Len() const {
  if (!dirty_) {
    return dbuf_.size();
  }
  const size_t body = BodyLength();
  return body <= kMaxRemainingLength ? HeaderLength(body) + body : 0;
}

Result<size_t> Message::Decode(std::string_view buf) {
  if (!buf.empty()) {
    RETURN_IF_ERROR(DecodeFirstByte(buf.front()));
  }
  const auto frame = ParseFrame(buf);
  if (!frame) {
    return Error("header/Decode: Remaining length does not end");
  }
  std::string_view body = buf.substr(frame->header_length, frame->remaining_length);
  // substr stops at the end of the buffer, so a shorter view means that bytes are lacking.
  if (body.size() < frame->remaining_length) {
    return Errorf("header/Decode: Remaining length ({}) is greater than remaining buffer ({})",
                  frame->remaining_length, body.size());
  }
  // Set before DecodeBody, since ReadPacketID measures its offset from the start of `dbuf_`.
  dbuf_ = buf;
  remlen_ = frame->remaining_length;
  packet_id_ = 0;
  id_offset_ = 0;
  RETURN_IF_ERROR(DecodeBody(body));
  dirty_ = false;
  // Bytes that the body decoder left unread are not counted.
  return frame->Total() - body.size();
}

Result<> Message::DecodeFirstByte(char byte) {
  const message::Type type = TypeOf(byte);
  if (!Valid(type)) {
    return Errorf("header/Decode: Invalid message type {}", fmt::underlying(type));
  }
  if (type != type_) {
    return Errorf("header/Decode: Invalid message type {}. Expecting {}", fmt::underlying(type),
                  fmt::underlying(type_));
  }
  flags_ = static_cast<std::uint8_t>(byte & 0x0F);
  if (type != Type::kPublish && flags_ != DefaultFlags(type)) {
    return Errorf("header/Decode: Invalid message ({}) flags. Expecting {}, got {}",
                  fmt::underlying(type), DefaultFlags(type), flags_);
  }
  // Bits 1 and 2 hold the QoS: first byte 0x36 has flags 6, which gives 3 and is refused.
  if (const int qos = flags_ >> 1 & 3; qos > kMaxQos) {
    return Errorf("header/Decode: Invalid QoS ({}) for PUBLISH message", qos);
  }
  return {};
}

Result<size_t> Message::Encode(std::span<char> buf) {
  if (!dirty_) {
    return Copy(buf);
  }
  RETURN_IF_ERROR(Check());
  RETURN_IF_ERROR(SetRemainingLength(BodyLength()));
  RETURN_IF_ERROR(CheckRoom(buf));
  WriteByte(buf, FirstByte());
  WriteRemainingLength(buf, remlen_);
  RETURN_IF_ERROR(EncodeBody(buf));
  return HeaderLength(remlen_) + remlen_;
}

Result<std::string> Message::Encode() {
  // Len is 0 for a packet that is too long. Encode then fails in SetRemainingLength at the latest,
  // before it writes.
  std::string bytes(Len(), '\0');
  RETURN_IF_ERROR(Encode(bytes));
  return bytes;
}

Result<size_t> Message::Copy(std::span<char> buf) const {
  RETURN_IF_ERROR(CheckRoom(buf));
  std::span<char> out = buf;
  WriteByte(out, FirstByte());
  WriteBytes(out, dbuf_.substr(1));
  if (id_offset_ != 0) {
    out = buf.subspan(id_offset_);
    WriteUint16(out, packet_id_);
  }
  return dbuf_.size();
}

Result<> Message::CheckRoom(std::span<char> buf) const {
  if (buf.size() >= Len()) {
    return {};
  }
  const std::string_view codec = dirty_ && remlen_ == 0 ? "header" : CodecName(type_);
  return ShortBuffer(fmt::format("{}/Encode", codec), Len(), buf.size());
}

std::uint8_t Message::FirstByte() const {
  return static_cast<std::uint8_t>(fmt::underlying(type_) << 4 | flags_);
}

std::string Message::String() const {
  return fmt::format("Type=\"{}\", Flags={:08b}, Remaining Length={}", Name(), flags_, remlen_);
}

void Message::SetFlags(std::uint8_t mask, unsigned bits) {
  // `bits` is not masked, so it must lie within `mask`, or it would alter other flags.
  flags_ = static_cast<std::uint8_t>((flags_ & ~unsigned{mask}) | bits);
}

Result<> Message::ReadPacketID(std::string_view& body) {
  // Taken before ReadUint16 moves `body` on. `body` must be a view into `dbuf_`.
  id_offset_ = static_cast<size_t>(body.data() - dbuf_.data());
  ASSIGN_OR_RETURN(packet_id_, ReadUint16(body));
  return {};
}

void Message::AssignPacketID() {
  if (packet_id_ == 0) {
    packet_id_ = NextPacketID();
  }
}

std::string Message::PacketIDBytes() const {
  const bool present = packet_id_ != 0 || id_offset_ != 0;
  // Identifier 263 gives "[1 7]". One that was decoded as 0 has an offset and gives "[0 0]".
  return present ? fmt::format("[{} {}]", packet_id_ >> 8, packet_id_ & 0xFF) : "[]";
}

}  // namespace ostrel::mqttbroker::message

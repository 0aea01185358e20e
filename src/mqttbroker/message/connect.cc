/*
 * Builds, checks and parses the body of an MQTT CONNECT packet. The string setters keep the
 * Connect Flags in step with the will, name and password. On a rebuild the base class calls Check,
 * BodyLength and EncodeBody in turn, and the last two both go by Strings, so the length matches
 * what is written. Decoding reads protocol name, level, flags and keep-alive first, because the
 * checked flags decide which strings DecodeStrings expects.
 */
#include "mqttbroker/message/connect.h"

#include <algorithm>

#include "lib/text/unicode.h"
#include "mqttbroker/message/connack.h"

namespace ostrel::mqttbroker::message {
namespace {

constexpr size_t kMaxClientIDLength = 32;

// None for a level that is not supported.
std::optional<std::string_view> ProtocolName(std::uint8_t version) {
  switch (version) {
    case 3:
      return "MQIsdp";
    case 4:
      return "MQTT";
    default:
      return std::nullopt;
  }
}

// An empty identifier passes here. Whether it is allowed depends on the clean-session flag, which
// DecodeStrings looks at.
bool ValidClientID(std::string_view id) {
  return id.size() <= kMaxClientIDLength &&
         std::ranges::all_of(id, [](char c) { return c >= ' ' && c <= '~'; });
}

}  // namespace

Result<> ConnectMessage::SetVersion(std::uint8_t version) {
  if (!ProtocolName(version)) {
    return Errorf("connect/SetVersion: Invalid version number {}", version);
  }
  version_ = version;
  MarkChanged();
  return {};
}

void ConnectMessage::Set(Flag flag, bool on) {
  connect_flags_ = static_cast<std::uint8_t>(on ? connect_flags_ | flag : connect_flags_ & ~flag);
  MarkChanged();
}

std::uint8_t ConnectMessage::WillQos() const {
  // Dividing by the low bit shifts the two-bit field down: flags 0x1E hold 0x18 there, which gives
  // 3.
  return static_cast<std::uint8_t>((connect_flags_ & (kWillQosLow | kWillQosHigh)) / kWillQosLow);
}

Result<> ConnectMessage::SetWillQos(std::uint8_t qos) {
  if (!ValidQos(qos)) {
    return Errorf("connect/SetWillQos: Invalid QoS level {}", qos);
  }
  // Both bits are written, so a former level leaves nothing behind: going from 1 to 2 clears the
  // low bit and sets the high one.
  Set(kWillQosLow, qos == 1);
  Set(kWillQosHigh, qos == 2);
  return {};
}

void ConnectMessage::SetKeepAlive(std::uint16_t seconds) {
  keep_alive_ = seconds;
  MarkChanged();
}

Result<> ConnectMessage::SetClientID(std::string_view id) {
  if (!ValidClientID(id)) {
    return ToError(ConnackCode::kIdentifierRejected);
  }
  client_id_ = id;
  MarkChanged();
  return {};
}

void ConnectMessage::SetWillTopic(std::string_view topic) {
  will_topic_ = topic;
  // Topic and message share one flag, so emptying one of them keeps the will while the other still
  // has content.
  SetWillFlag(!will_topic_.empty() || !will_message_.empty());
}

void ConnectMessage::SetWillMessage(std::string_view payload) {
  will_message_ = payload;
  SetWillFlag(!will_topic_.empty() || !will_message_.empty());
}

void ConnectMessage::SetUsername(std::string_view username) {
  username_ = username;
  SetUsernameFlag(!username.empty());
}

void ConnectMessage::SetPassword(std::string_view password) {
  password_ = password;
  SetPasswordFlag(!password.empty());
}

std::string ConnectMessage::String() const {
  return fmt::format(
      "{}, Connect Flags={:08b}, Version={}, KeepAlive={}, Client ID={}, Will Topic={}, "
      "Will Message={}, Username={}",
      Message::String(), connect_flags_, version_, keep_alive_, text::Quote(client_id_),
      text::Quote(will_topic_), text::Quote(will_message_), text::Quote(username_));
}

Result<> ConnectMessage::Check() const {
  if (Type() != Type::kConnect) {
    return Errorf("connect/Encode: Invalid message type. Expecting {}, got {}",
                  fmt::underlying(Type::kConnect), fmt::underlying(Type()));
  }
  // EncodeBody dereferences the protocol name, so a version without one has to be refused here. A
  // new packet, whose version is 0, fails this way.
  if (!ProtocolName(version_)) {
    return ToError(ConnackCode::kInvalidProtocolVersion);
  }
  return {};
}

std::vector<std::string_view> ConnectMessage::Strings() const {
  std::vector<std::string_view> strings = {client_id_};
  if (WillFlag()) {
    strings.push_back(will_topic_);
    strings.push_back(will_message_);
  }
  // An empty name stays in front of a password, which would otherwise be read as the name.
  const bool with_password = PasswordFlag() && !password_.empty();
  // With the username flag set and both strings empty, nothing is written. With the password
  // "secret", the empty name goes in front of it as two zero bytes.
  if (UsernameFlag() && (!username_.empty() || with_password)) {
    strings.push_back(username_);
  }
  if (with_password) {
    strings.push_back(password_);
  }
  return strings;
}

size_t ConnectMessage::BodyLength() const {
  const auto protocol = ProtocolName(version_);
  // Len gets here without Check, so the name may be missing.
  if (!protocol) {
    return 0;
  }
  // For "MQTT" this is 6 + 1 + 1 + 2 = 10 bytes. An empty client identifier adds its two-byte
  // length, which makes 12.
  size_t length =
      LPLength(*protocol) + sizeof version_ + sizeof connect_flags_ + sizeof keep_alive_;
  for (const std::string_view string : Strings()) {
    length += LPLength(string);
  }
  return length;
}

Result<> ConnectMessage::EncodeBody(std::span<char> out) {
  RETURN_IF_ERROR(WriteLPBytes(out, *ProtocolName(version_)));
  WriteByte(out, version_);
  WriteByte(out, connect_flags_);
  WriteUint16(out, keep_alive_);
  for (const std::string_view string : Strings()) {
    RETURN_IF_ERROR(WriteLPBytes(out, string));
  }
  return {};
}

Result<> ConnectMessage::DecodeBody(std::string_view& body) {
  ASSIGN_OR_RETURN(const std::string_view protocol, ReadLPBytes(body));
  ASSIGN_OR_RETURN(version_, ReadByte(body));
  // An unsupported level yields no name, which equals no string, so this refuses both an unknown
  // level and a name that does not fit it, such as MQIsdp with level 4.
  if (ProtocolName(version_) != protocol) {
    return ToError(ConnackCode::kInvalidProtocolVersion);
  }
  ASSIGN_OR_RETURN(connect_flags_, ReadByte(body));
  RETURN_IF_ERROR(CheckFlags());
  const auto keep_alive = ReadUint16(body);
  if (!keep_alive) {
    return ShortBuffer("connect/decodeMessage", sizeof keep_alive_, body.size());
  }
  keep_alive_ = *keep_alive;
  return DecodeStrings(body);
}

Result<> ConnectMessage::CheckFlags() const {
  if (Has(kReservedBit)) {
    return Error("connect/decodeMessage: Connect Flags reserved bit 0 is not 0");
  }
  if (!ValidQos(WillQos())) {
    return Errorf("connect/decodeMessage: Invalid QoS level ({}) for {} message", WillQos(),
                  Name());
  }
  // Flags 0x22, for example, are refused: Will Retain is set without a will.
  if (!WillFlag() && (WillQos() != 0 || WillRetain())) {
    return Errorf(
        "connect/decodeMessage: Protocol violation: If the Will Flag ({}) is set to 0 the Will QoS "
        "({}) and Will Retain ({}) fields MUST be set to zero",
        WillFlag(), WillQos(), WillRetain());
  }
  return {};
}

Result<> ConnectMessage::DecodeStrings(std::string_view& body) {
  ASSIGN_OR_RETURN(client_id_, ReadLPBytes(body));
  // An empty identifier needs the clean-session flag: with flags 0x00 it is rejected, with 0x02 it
  // is accepted.
  if (!ValidClientID(client_id_) || (client_id_.empty() && !CleanSession())) {
    return ToError(ConnackCode::kIdentifierRejected);
  }
  // Clears what an earlier decode into this object left, since the strings below are read only if
  // they are announced.
  will_topic_ = will_message_ = username_ = password_ = {};
  if (WillFlag()) {
    ASSIGN_OR_RETURN(will_topic_, ReadLPBytes(body));
    ASSIGN_OR_RETURN(will_message_, ReadLPBytes(body));
  }
  // MQTT 3.1 allows these two to be announced and then left out.
  if (UsernameFlag() && !body.empty()) {
    ASSIGN_OR_RETURN(username_, ReadLPBytes(body));
  }
  if (PasswordFlag() && !body.empty()) {
    ASSIGN_OR_RETURN(password_, ReadLPBytes(body));
  }
  return {};
}

}  // namespace ostrel::mqttbroker::message

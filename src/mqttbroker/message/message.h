#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "mqttbroker/message/type.h"

// The packets of MQTT 3.1 and 3.1.1.
namespace ostrel::mqttbroker::message {

inline constexpr std::uint8_t kMaxQos = 2;

// What a SUBACK carries in place of the QoS for a refused filter.
inline constexpr std::uint8_t kQosFailure = 0x80;

constexpr bool ValidQos(std::uint8_t qos) { return qos <= kMaxQos; }

// Whether `topic` can be published to: it is not empty and has no wildcard.
bool ValidTopic(std::string_view topic);

// Draws from the process-wide counter: 1 to 65,535, then 1 again. Thread-safe.
std::uint16_t NextPacketID();

// A packet's fixed header, and the part of the codec that all kinds share. For one thread.
//
// Packets copy no bytes: their fields are views of the buffer that they were decoded from or of
// what their setters were given, and these must outlive the packet and its copies.
class Message {
 public:
  virtual ~Message() = default;

  message::Type Type() const { return type_; }
  std::string_view Name() const { return message::Name(type_); }
  std::string_view Desc() const { return message::Desc(type_); }
  std::uint8_t Flags() const { return flags_; }

  // Also resets the flags to the type's default.
  Result<> SetType(message::Type type);

  // As last decoded, encoded or set.
  size_t RemainingLength() const { return remlen_; }
  Result<> SetRemainingLength(size_t length);

  // 0 stands for no identifier, and setting it does nothing.
  std::uint16_t PacketID() const { return packet_id_; }
  void SetPacketID(std::uint16_t id);

  // How many bytes Encode writes; 0 for a packet that is too long.
  size_t Len() const;

  // `buf` must hold exactly one packet of this kind. Returns the number of bytes read.
  Result<size_t> Decode(std::string_view buf);

  // Returns the number of bytes written. A decoded packet in which at most flags and identifier
  // have changed is copied, not built anew. One that needs an identifier and has none gets one.
  Result<size_t> Encode(std::span<char> buf);
  Result<std::string> Encode();

  // One line for diagnostics.
  virtual std::string String() const;

 protected:
  explicit Message(message::Type type) : type_(type), flags_(DefaultFlags(type)) {}
  Message(const Message&) = default;
  Message& operator=(const Message&) = default;

  void SetFlags(std::uint8_t mask, unsigned bits);
  void MarkChanged() { dirty_ = true; }

  Result<> ReadPacketID(std::string_view& body);
  void AssignPacketID();

  // The identifier's two bytes as a list, which is empty if there is none.
  std::string PacketIDBytes() const;

 private:
  // Fails if the fields make no packet.
  virtual Result<> Check() const { return {}; }
  virtual size_t BodyLength() const = 0;

  // `out` has room for BodyLength bytes.
  virtual Result<> EncodeBody(std::span<char> out) = 0;

  // Takes what it reads off `body`.
  virtual Result<> DecodeBody(std::string_view& body) = 0;

  Result<> DecodeFirstByte(char byte);
  std::uint8_t FirstByte() const;
  Result<> CheckRoom(std::span<char> buf) const;
  Result<size_t> Copy(std::span<char> buf) const;

  message::Type type_;
  std::uint8_t flags_;
  std::uint16_t packet_id_ = 0;
  bool dirty_ = true;  // Whether `dbuf_` is of no use to Encode.
  size_t remlen_ = 0;
  std::string_view dbuf_;
  size_t id_offset_ = 0;  // Where `dbuf_` has the identifier; 0 if nowhere.
};

}  // namespace ostrel::mqttbroker::message

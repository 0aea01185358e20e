#pragma once

#include <vector>

#include "mqttbroker/message/message.h"
#include "mqttbroker/message/wire.h"

namespace ostrel::mqttbroker::message {

// An error that a broker answers with a CONNACK carries that ConnackCode as its detail.
class ConnectMessage final : public Message {
 public:
  // The fields up to the keep-alive with the longer protocol name, then five full strings.
  static constexpr size_t kMaxBodyLength = 12 + 5 * (2 + kMaxStringLength);

  ConnectMessage() : Message(Type::kConnect) {}

  // The protocol level: 3 for MQTT 3.1, 4 for MQTT 3.1.1. A new packet has none.
  std::uint8_t Version() const { return version_; }
  Result<> SetVersion(std::uint8_t version);

  bool CleanSession() const { return Has(kCleanSession); }
  bool WillFlag() const { return Has(kWill); }
  bool WillRetain() const { return Has(kWillRetain); }
  bool UsernameFlag() const { return Has(kUsername); }
  bool PasswordFlag() const { return Has(kPassword); }
  void SetCleanSession(bool on) { Set(kCleanSession, on); }
  void SetWillFlag(bool on) { Set(kWill, on); }
  void SetWillRetain(bool on) { Set(kWillRetain, on); }
  void SetUsernameFlag(bool on) { Set(kUsername, on); }
  void SetPasswordFlag(bool on) { Set(kPassword, on); }

  std::uint8_t WillQos() const;
  Result<> SetWillQos(std::uint8_t qos);

  // In seconds.
  std::uint16_t KeepAlive() const { return keep_alive_; }
  void SetKeepAlive(std::uint16_t seconds);

  // At most 32 printable ASCII characters.
  std::string_view ClientID() const { return client_id_; }
  Result<> SetClientID(std::string_view id);

  std::string_view WillTopic() const { return will_topic_; }
  std::string_view WillMessage() const { return will_message_; }
  std::string_view Username() const { return username_; }
  std::string_view Password() const { return password_; }

  // Each also sets its flag, or clears it if nothing is left to announce.
  void SetWillTopic(std::string_view topic);
  void SetWillMessage(std::string_view payload);
  void SetUsername(std::string_view username);
  void SetPassword(std::string_view password);

  // Never shows the password.
  std::string String() const override;

 private:
  enum Flag : std::uint8_t {
    kReservedBit = 0x01,
    kCleanSession = 0x02,
    kWill = 0x04,
    kWillQosLow = 0x08,
    kWillQosHigh = 0x10,
    kWillRetain = 0x20,
    kPassword = 0x40,
    kUsername = 0x80,
  };

  Result<> Check() const override;
  size_t BodyLength() const override;
  Result<> EncodeBody(std::span<char> out) override;
  Result<> DecodeBody(std::string_view& body) override;

  bool Has(Flag flag) const { return (connect_flags_ & flag) != 0; }
  void Set(Flag flag, bool on);

  // The strings that are written behind the keep-alive.
  std::vector<std::string_view> Strings() const;
  Result<> DecodeStrings(std::string_view& body);
  Result<> CheckFlags() const;

  std::uint8_t connect_flags_ = 0;
  std::uint8_t version_ = 0;
  std::uint16_t keep_alive_ = 0;
  std::string_view client_id_;
  std::string_view will_topic_;
  std::string_view will_message_;
  std::string_view username_;
  std::string_view password_;
};

}  // namespace ostrel::mqttbroker::message

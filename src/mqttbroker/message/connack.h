/*
 * Defines the CONNACK return codes and the packet that carries one with the session-present flag,
 * whose setters make the base class build the bytes anew on the next Encode.
 */
#pragma once

#include "mqttbroker/message/message.h"

namespace ostrel::mqttbroker::message {

// The answer to a CONNECT, and the detail of an error that calls for that answer.
enum class ConnackCode : std::uint8_t {
  // Counted from 0 to 5, these are the bytes on the wire and the indexes of the table of texts, so
  // their order is fixed.
  kAccepted,
  kInvalidProtocolVersion,
  kIdentifierRejected,
  kServerUnavailable,
  kBadUsernameOrPassword,
  kNotAuthorized,
};

// Holds only while kNotAuthorized is the last enumerator.
constexpr bool Valid(ConnackCode code) { return code <= ConnackCode::kNotAuthorized; }

std::string_view Desc(ConnackCode code);
Error ToError(ConnackCode code);

class ConnackMessage final : public Message {
 public:
  explicit ConnackMessage(ConnackCode code = ConnackCode::kAccepted)
      : Message(Type::kConnack), return_code_(code) {}

  bool SessionPresent() const { return session_present_; }
  void SetSessionPresent(bool present);

  ConnackCode ReturnCode() const { return return_code_; }
  void SetReturnCode(ConnackCode code);

  std::string String() const override;

 private:
  size_t BodyLength() const override { return 2; }
  Result<> EncodeBody(std::span<char> out) override;
  Result<> DecodeBody(std::string_view& body) override;

  bool session_present_ = false;
  ConnackCode return_code_;
};

}  // namespace ostrel::mqttbroker::message

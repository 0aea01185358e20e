/*
 * Turns CONNACK return codes into texts and errors, and encodes and decodes the two-byte CONNACK
 * body. Desc, ToError and String take their texts from one table, whereas the codec works on the
 * number of the code. Both directions of the codec refuse a code that Valid rejects.
 */
#include "mqttbroker/message/connack.h"

#include <array>

#include "mqttbroker/message/wire.h"

namespace ostrel::mqttbroker::message {
namespace {

struct CodeTexts {
  std::string_view error;
  std::string_view desc;
};

// Indexed by the numeric value of ConnackCode, so the entries must stay in the order of the
// enumerators.
constexpr auto kCodeTexts = std::to_array<CodeTexts>({
    {"Connection accepted", "Connection accepted"},
    {"Connection Refused, unacceptable protocol version",
     "The Server does not support the level of the MQTT protocol requested by the Client"},
    {"Connection Refused, identifier rejected",
     "The Client identifier is correct UTF-8 but not allowed by the server"},
    {"Connection Refused, Server unavailable",
     "The Network Connection has been made but the MQTT service is unavailable"},
    {"Connection Refused, bad user name or password",
     "The data in the user name or password is malformed"},
    {"Connection Refused, not authorized", "The Client is not authorized to connect"},
});

CodeTexts CodeTextsOf(ConnackCode code) {
  // The check keeps a code cast from a wire byte, such as 6, from indexing past the six entries.
  return Valid(code) ? kCodeTexts[fmt::underlying(code)] : CodeTexts{"Unknown error", ""};
}

}  // namespace

std::string_view Desc(ConnackCode code) { return CodeTextsOf(code).desc; }

// The code goes along as the error's detail, so a caller can test for it without comparing texts.
Error ToError(ConnackCode code) { return {std::string(CodeTextsOf(code).error), code}; }

void ConnackMessage::SetSessionPresent(bool present) {
  session_present_ = present;
  MarkChanged();
}

void ConnackMessage::SetReturnCode(ConnackCode code) {
  return_code_ = code;
  MarkChanged();
}

std::string ConnackMessage::String() const {
  return fmt::format("{}, Session Present={}, Return code=\"{}\"\n", Message::String(),
                     session_present_, ToError(return_code_));
}

Result<> ConnackMessage::EncodeBody(std::span<char> out) {
  const std::uint8_t code = fmt::underlying(return_code_);
  // Checked before the first write, so a refused code leaves `out` untouched.
  if (!Valid(return_code_)) {
    return Errorf("connack/Encode: Invalid CONNACK return code ({})", code);
  }
  WriteByte(out, session_present_ ? 1 : 0);
  WriteByte(out, code);
  return {};
}

Result<> ConnackMessage::DecodeBody(std::string_view& body) {
  ASSIGN_OR_RETURN(const std::uint8_t flags, ReadByte(body));
  // Only bit 0, session present, may be set: 1 is accepted, 2 is refused.
  if (flags > 1) {
    return Error("connack/Decode: Bits 7-1 in Connack Acknowledge Flags byte (1) are not 0");
  }
  ASSIGN_OR_RETURN(const std::uint8_t code, ReadByte(body));
  session_present_ = flags == 1;
  return_code_ = static_cast<ConnackCode>(code);
  if (!Valid(return_code_)) {
    return Errorf("connack/Decode: Invalid CONNACK return code ({})", code);
  }
  return {};
}

}  // namespace ostrel::mqttbroker::message

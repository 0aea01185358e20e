/*
 * Decodes a message from a stream that may arrive in chunks of any size. Receive appends to one
 * buffer, Take hands out the next bytes of it, and the readers built on them call each other
 * recursively along the nesting of the value. The first failed read ends the decoding, and its
 * error passes up through the callers.
 */
#include "ccu/itf/binrpc/decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "ccu/itf/xmlrpc/fault.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf::binrpc {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kWordSize = 4;

std::uint32_t BigEndian(std::string_view bytes) {
  std::uint32_t number = 0;
  for (const char byte : bytes) {
    // The cast to an unsigned byte stops a char such as 0xFF from being sign-extended into the
    // higher bits.
    number = number << 8 | static_cast<std::uint8_t>(byte);
  }
  return number;
}

// The words 2^29 and 1 give 0.5 * 2^1 = 1.0, with 30 bits of mantissa. An exponent that is far too
// low gives a zero with the sign of the mantissa.
double ToDouble(std::string_view bytes) {
  const auto mantissa = static_cast<std::int32_t>(BigEndian(bytes.substr(0, kWordSize)));
  const auto exponent = static_cast<std::int32_t>(BigEndian(bytes.substr(kWordSize)));
  // Scaling the mantissa first keeps a large number from overflowing on the way.
  return std::ldexp(std::ldexp(mantissa, -kMantissaBits), exponent);
}

}  // namespace

Decoder::Decoder(net::Conn& conn, const Limits& limits)
    : conn_(conn), deadline_(net::After(limits.timeout)), size_limit_(limits.message_size) {}

Result<xmlrpc::MethodCall> Decoder::DecodeRequest() {
  ASSIGN_OR_RETURN(const MessageType type, ReadHeader("h"));
  if (type != MessageType::kRequest) {
    return Errorf("Invalid message type: {:X}h", fmt::underlying(type));
  }
  // Neither the name nor the parameter list has a type tag on the wire, so both are read directly,
  // and the list does not count as a level of nesting.
  auto name = ReadText();
  if (!name) {
    return Errorf("Reading of method name failed: {}", name.error());
  }
  ASSIGN_OR_RETURN(Values params, ReadValues(0));
  return xmlrpc::MethodCall{.method_name = std::move(*name), .params = std::move(params)};
}

Result<Value> Decoder::DecodeResponse() {
  ASSIGN_OR_RETURN(const MessageType type, ReadHeader(""));
  switch (type) {
    case MessageType::kResponse:
      return ReadValue(0);
    case MessageType::kFault:
      return ReadFault();
    default:
      return Errorf("Unexpected message type: {:02X}h", fmt::underlying(type));
  }
}

// The size in the header goes unused, as the elements tell where the body ends.
Result<MessageType> Decoder::ReadHeader(std::string_view hex_suffix) {
  ASSIGN_OR_RETURN(const auto header, Take(kHeaderSize, "Reading of header failed"));
  if (!header.starts_with(kMarker)) {
    return Errorf("Invalid start of header: {:06x}{}", BigEndian(header.substr(0, kMarker.size())),
                  hex_suffix);
  }
  return static_cast<MessageType>(header[kMarker.size()]);
}

Error Decoder::ReadFault() {
  const auto value = ReadValue(0);
  if (!value) {
    return Errorf("Decoding of fault response failed: {}", value.error());
  }
  const auto fault = xmlrpc::ReadFault(*value);
  // A well-formed fault carries a MethodError and a malformed one does not, which lets the client
  // tell an answer from a decoding failure.
  return fault ? ToError(*fault) : Errorf("Invalid fault response: {}", fault.error());
}

Result<Value> Decoder::ReadValue(size_t depth) {
  // Checked before anything is read, this bounds the recursion through ReadValues and ReadStruct.
  if (depth == xmlrpc::kMaxDepth) {
    return Error("Values are nested too deeply");
  }
  ASSIGN_OR_RETURN(const std::uint32_t tag, TakeWord("Reading of data type failed"));
  switch (static_cast<Tag>(tag)) {
    case Tag::kInteger: {
      ASSIGN_OR_RETURN(const std::uint32_t word, TakeWord("Reading of integer failed"));
      return xmlrpc::NewInt(static_cast<std::int32_t>(word));
    }
    case Tag::kBoolean: {
      ASSIGN_OR_RETURN(const auto bytes, Take(1, "Reading of bool failed"));
      return xmlrpc::NewBool(bytes.front() != 0);
    }
    case Tag::kString: {
      ASSIGN_OR_RETURN(std::string text, ReadText());
      return Value(xmlrpc::Kind::kFlatString, std::move(text));
    }
    case Tag::kDouble: {
      ASSIGN_OR_RETURN(const auto bytes, Take(2 * kWordSize, "Reading of double failed"));
      return xmlrpc::NewFloat64(ToDouble(bytes));
    }
    case Tag::kArray: {
      ASSIGN_OR_RETURN(Values elements, ReadValues(depth + 1));
      return Value(std::move(elements));
    }
    case Tag::kStruct:
      return ReadStruct(depth + 1);
  }
  return Errorf("Unkwon value type: {:X}h", tag);
}

Result<Values> Decoder::ReadValues(size_t depth) {
  ASSIGN_OR_RETURN(const std::uint32_t count, TakeWord("Reading of length failed"));
  // The count is not used to reserve memory: 4294967295 announced elements with nothing behind
  // them fail at the first one.
  Values values;
  while (values.size() < count) {
    ASSIGN_OR_RETURN(values.emplace_back(), ReadValue(depth));
  }
  return values;
}

Result<Value> Decoder::ReadStruct(size_t depth) {
  ASSIGN_OR_RETURN(const std::uint32_t count, TakeWord("Failed to decode struct length"));
  xmlrpc::Members members;
  while (members.size() < count) {
    auto name = ReadText();
    if (!name) {
      return Errorf("Failed to decode stuct key: {}", name.error());
    }
    auto value = ReadValue(depth);
    if (!value) {
      return Errorf("Failed to decode struct value: {}", value.error());
    }
    // Members keep their order on the wire, and a repeated name is added again.
    members.push_back({std::move(*name), std::move(*value)});
  }
  return Value(std::move(members));
}

Result<std::string> Decoder::ReadText() {
  ASSIGN_OR_RETURN(const std::uint32_t size, TakeWord("Reading of string length failed"));
  ASSIGN_OR_RETURN(const auto bytes, Take(size, "Reading of string content failed"));
  // The length on the wire counts Latin-1 bytes. The text can get longer here, as 0xFC becomes two
  // bytes in UTF-8.
  return text::FromLatin1(bytes);
}

Result<std::string_view> Decoder::Take(size_t size, std::string_view what) {
  // position_ never passes the end of received_, so the subtraction cannot wrap.
  while (received_.size() - position_ < size) {
    if (const auto more = Receive(); !more) {
      // Two of four bytes and then the end make an "unexpected EOF"; an end right before the first
      // byte of an item stays a plain "EOF".
      const bool cut = position_ < received_.size() && more.error().Is(net::Failure::kEndOfStream);
      return Errorf("{}: {}{}", what, cut ? "unexpected " : "", more.error());
    }
  }
  // The view points into received_, whose next append may move the bytes.
  return std::string_view(received_).substr(std::exchange(position_, position_ + size), size);
}

Result<std::uint32_t> Decoder::TakeWord(std::string_view what) {
  ASSIGN_OR_RETURN(const auto bytes, Take(kWordSize, what));
  return BigEndian(bytes);
}

Result<> Decoder::Receive() {
  std::array<char, 4096> buffer{};
  // Consumed bytes stay in received_, so its size is that of all input so far and never exceeds
  // the limit. With a limit of 16 and 8 bytes received, 8 more fit.
  const size_t room = std::min(buffer.size(), size_limit_ - received_.size());
  if (room == 0) {
    return net::ToError(net::Failure::kEndOfStream);
  }
  ASSIGN_OR_RETURN(const size_t size, conn_.Read({buffer.data(), room}, deadline_));
  received_.append(buffer.data(), size);
  return {};
}

}  // namespace ostrel::ccu::itf::binrpc

#include "ccu/itf/binrpc/encode.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "ccu/itf/xmlrpc/fault.h"
#include "lib/text/number.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf::binrpc {
namespace {

using xmlrpc::Kind;

// Takes the low 32 bits of an integer or a tag.
void AppendWord(std::string& out, auto word) {
  for (const int shift : {24, 16, 8, 0}) {
    out += static_cast<char>(static_cast<std::uint32_t>(word) >> shift);
  }
}

Result<> AppendText(std::string& out, std::string_view text) {
  const auto bytes = text::ToLatin1(text);
  if (!bytes) {
    return Errorf("Converting of string content failed: {}", bytes.error());
  }
  AppendWord(out, bytes->size());
  out += *bytes;
  return {};
}

Result<> AppendInteger(std::string& out, std::string_view text) {
  ASSIGN_OR_RETURN(const std::int32_t number, xmlrpc::ParseI4(text));
  AppendWord(out, Tag::kInteger);
  AppendWord(out, number);
  return {};
}

Result<> AppendBoolean(std::string& out, std::string_view text) {
  if (text != "0" && text != "1") {
    return Errorf("Invalid bool value: {}", text);
  }
  AppendWord(out, Tag::kBoolean);
  out += text == "1" ? '\1' : '\0';
  return {};
}

// What does not fit becomes the smallest integer. Zero goes out as two of them, which the CCU reads
// as zero.
std::int32_t ToInt32(double whole) {
  return whole >= -0x1p31 && whole < 0x1p31 ? static_cast<std::int32_t>(whole)
                                            : std::numeric_limits<std::int32_t>::min();
}

Result<> AppendDouble(std::string& out, std::string_view text) {
  const auto number = text::ParseFloat(text);
  if (!number || !std::isfinite(*number)) {
    return Errorf("Invalid float value: {}", text);
  }
  const double exponent = std::floor(std::log(std::abs(*number)) / std::numbers::ln2) + 1;
  const double mantissa = std::floor(std::exp2(-exponent) * *number * (1 << kMantissaBits));
  AppendWord(out, Tag::kDouble);
  AppendWord(out, ToInt32(mantissa));
  AppendWord(out, ToInt32(exponent));
  return {};
}

Result<> AppendValue(std::string& out, const Value& value);

Result<> AppendValues(std::string& out, const Values& values) {
  AppendWord(out, values.size());
  for (const Value& value : values) {
    RETURN_IF_ERROR(AppendValue(out, value));
  }
  return {};
}

Result<> AppendMembers(std::string& out, const xmlrpc::Members& members) {
  AppendWord(out, members.size());
  for (const auto& [name, value] : members) {
    RETURN_IF_ERROR(AppendText(out, name));
    RETURN_IF_ERROR(AppendValue(out, value));
  }
  return {};
}

Result<> AppendValue(std::string& out, const Value& value) {
  switch (value.GetKind()) {
    case Kind::kI4:
    case Kind::kInt:
      return AppendInteger(out, value.Text());
    case Kind::kBoolean:
      return AppendBoolean(out, value.Text());
    case Kind::kDouble:
      return AppendDouble(out, value.Text());
    case Kind::kArray:
      AppendWord(out, Tag::kArray);
      return AppendValues(out, value.Array());
    case Kind::kStruct:
      AppendWord(out, Tag::kStruct);
      return AppendMembers(out, value.Struct());
    default:  // A kind that BIN-RPC lacks becomes the empty text.
      AppendWord(out, Tag::kString);
      return AppendText(out, value.IsString() ? value.Text() : std::string_view());
  }
}

std::string Frame(MessageType type, std::string_view body) {
  std::string message(kMarker);
  message += static_cast<char>(type);
  AppendWord(message, body.size());
  message += body;
  return message;
}

Result<std::string> EncodeAnswer(MessageType type, const Value& value) {
  std::string body;
  RETURN_IF_ERROR(AppendValue(body, value));
  return Frame(type, body);
}

}  // namespace

Result<std::string> EncodeRequest(std::string_view method, const Values& params) {
  std::string body;
  RETURN_IF_ERROR(AppendText(body, method));
  RETURN_IF_ERROR(AppendValues(body, params));
  return Frame(MessageType::kRequest, body);
}

Result<std::string> EncodeResponse(const Value& result) {
  return EncodeAnswer(MessageType::kResponse, result);
}

Result<std::string> EncodeFault(const Error& error) {
  return EncodeAnswer(MessageType::kFault, xmlrpc::NewFault(error));
}

}  // namespace ostrel::ccu::itf::binrpc

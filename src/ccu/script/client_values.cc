#include <algorithm>
#include <cmath>
#include <span>

#include "ccu/script/client.h"
#include "ccu/script/literal.h"
#include "ccu/script/log.h"
#include "ccu/script/reply.h"
#include "ccu/script/scripts.h"
#include "ccu/script/timestamp.h"
#include "lib/text/path.h"

namespace ostrel::ccu::script {
namespace {

// Joined for kReadValues.
Result<std::string> JoinIDs(const std::vector<ValObjDef>& objects) {
  std::vector<std::string_view> ids;
  for (const ValObjDef& object : objects) {
    RETURN_IF_ERROR(CheckID(object.ise_id));
    ids.emplace_back(object.ise_id);
  }
  kLog.Debug("Reading values of objects: {}", fmt::to_string(fmt::join(ids, " ")));
  return fmt::to_string(fmt::join(ids, "\t"));
}

Result<Value> ParseReading(std::string_view type, std::string_view stamp,
                           std::string_view encoded) {
  const std::optional<Time> timestamp = ParseSeconds(stamp);
  if (!timestamp) {
    return Errorf("Invalid timestamp: {}", stamp);
  }
  const Result<std::string> text = text::PathUnescape(encoded);
  if (!text) {
    return Errorf("Invalid percent encoding: {}", encoded);
  }
  ASSIGN_OR_RETURN(any::Value value, ParseValue(type, *text));
  // A device's value can read back as nan or inf. Neither JSON nor the interface processes carry
  // such a number, so it is this object's failure, and not one of the whole read.
  if (const auto* real = value.As<double>(); real != nullptr && !std::isfinite(*real)) {
    return Value{.err = Errorf("Value not finite: {}", *text)};
  }
  const bool uncertain = *timestamp == Time() || (text->empty() && !value.Is<std::string>());
  return Value{.value = std::move(value), .timestamp = *timestamp, .uncertain = uncertain};
}

// ReGaHss holds a text of any length, as a program may have set it. Only the reads of it fail.
Error TooLongToRead(const ValObjDef& object) {
  return Errorf("Reading value of {} failed: line is longer than {} bytes", object.ise_id,
                kMaxLineSize);
}

// ReGaHss would take a longer text, but from then on fail every read of it.
Result<> CheckReadable(const any::Value& value) {
  const auto* text = value.As<std::string>();
  if (const size_t size = text != nullptr ? ValueLineSize(*text) : 0; size > kMaxLineSize) {
    return Error(fmt::format("Text too long: its line in a reply would hold {} bytes, more than {}",
                             size, kMaxLineSize),
                 TextTooLong());
  }
  return {};
}

Result<> Write(const Client& client, const ValObjDef& object, const any::Value& value) {
  ASSIGN_OR_RETURN(const std::string literal, ValueLiteral(object.type, value));
  RETURN_IF_ERROR(CheckReadable(value));
  const any::Record data = {{"ISEID", object.ise_id}, {"Value", literal}};
  ASSIGN_OR_RETURN(const Lines lines, client.ExecuteTempl(kWriteValue, data));
  if (lines.size() != 1) {
    return Error("Expected one response line");
  }
  if (lines.front() != "OK") {
    return Errorf("HM script signals error: {}", lines.front());
  }
  return {};
}

}  // namespace

Result<std::vector<Value>> Client::ReadValues(const std::vector<ValObjDef>& objects) const {
  const Result<std::string> ids = JoinIDs(objects);
  const Result<Reply> reply = ids ? PostTempl(kReadValues, *ids) : ids.error();
  if (!reply) {
    return Errorf("Reading object values failed: {}", reply.error());
  }
  std::vector<Value> values;
  for (size_t at = 0; const ValObjDef& object : objects) {
    const std::span<const std::string> lines = std::span(reply->lines).subspan(at);
    const bool readable = !lines.empty() && lines.front() == "OK";
    const size_t line_count = readable ? 3 : 1;
    if (lines.size() < line_count) {
      return Error("Reading object values failed: Unexpected end of response");
    }
    // Only a value can be that long; elsewhere the reply is not what the script prints.
    const auto overlong = [&](size_t line) {
      return std::ranges::binary_search(reply->overlong, at + line);
    };
    if (overlong(0) || (readable && overlong(1))) {
      return Errorf("Reading object values failed: line is longer than {} bytes", kMaxLineSize);
    }
    Result<Value> value = !readable     ? Value{.err = Error(lines[0])}
                          : overlong(2) ? Value{.err = TooLongToRead(object)}
                                        : ParseReading(object.type, lines[1], lines[2]);
    if (!value) {
      return Errorf("Reading value of {} failed: {}", object.ise_id, value.error());
    }
    values.push_back(std::move(*value));
    at += line_count;
  }
  return values;
}

Result<> Client::WriteValue(const ValObjDef& object, const any::Value& value) const {
  kLog.Debug("Writing value {} to object {}", value, object.ise_id);
  if (const Result<> written = Write(*this, object, value); !written) {
    std::string message =
        fmt::format("Writing of object {} failed: {}", object.ise_id, written.error());
    // Kept, so that the caller can refuse such a text as it refuses a malformed request.
    return written.error().Is(TextTooLong()) ? Error(std::move(message), TextTooLong())
                                             : Error(std::move(message));
  }
  return {};
}

}  // namespace ostrel::ccu::script

/*
 * Turns JSON into the protocol's records. Decode parses the text and passes the root node to one
 * of the WireTo functions, which read fields without checking them one by one. Errors of those
 * reads gather in the node, and Decode asks for them afterwards, so a converter's record counts
 * only once that check has passed.
 */
#include "kelo/encoding/decode.h"

#include <cstdint>
#include <utility>

#include "kelo/error.h"
#include "lib/json/decode.h"
#include "lib/json/node.h"

namespace ostrel::kelo::encoding {
namespace {

// Reads a text that is one JSON value. `context` goes in front of the reader's errors.
template <typename T>
Result<T> Decode(std::string_view bytes, Result<T> (*convert)(const json::Node&),
                 std::string_view context) {
  const auto malformed = [&](const Error& cause) {
    return NewErrorf(kBadRequest, "{}: {}", context, cause);
  };
  ASSIGN_OR_RETURN(const json::Literal literal, json::DecodeLiteral(bytes).map_error(malformed));
  const json::Node wire(literal);
  Result<T> record = convert(wire);
  // Comes before the converter's own error. If "ts" is 1 and not an array, WireToHist sees no
  // times and complains about the lengths, but the caller learns that "ts" is not an array.
  RETURN_IF_ERROR(wire.Err().map_error(malformed));
  // Refuses `{"v":1} x`, while white space at the end is accepted.
  if (literal.trailing_content) {
    return malformed(Error("Unexpectet content"));
  }
  return record;
}

PV WireToPV(const json::Node& wire) {
  // A missing field reads as 0, so {} gets the current time, and a "ts" of 1500 is 1.5 s after the
  // epoch.
  const std::int64_t millis = wire.Field("ts").Int();
  return {.time = millis == 0 ? Now() : FromUnixMillis(millis),
          .value = wire.Field("v").Dynamic(),
          .state = {wire.Field("s").Int()}};
}

Result<PV> StrictWireToPV(const json::Node& wire) {
  // Only a PV on its own is this strict. Those within "writePVs" go straight to WireToPV, which
  // ignores other keys.
  wire.AllowOnly({"ts", "v", "s"});
  return WireToPV(wire);
}

Result<std::vector<PV>> WireToHist(const json::Node& wire) {
  const auto times = wire.Field("ts").Elements();
  const auto values = wire.Field("v").Elements();
  const auto states = wire.Field("s").Elements();
  // The loop uses one index for all three lists, so they must have the same length.
  if (values.size() != times.size() || states.size() != times.size()) {
    return NewErrorf(kBadRequest, "History arrays must have same length");
  }
  std::vector<PV> history;
  for (size_t i = 0; i < times.size(); ++i) {
    history.push_back({.time = FromUnixMillis(times[i].Int()),
                       .value = values[i].Dynamic(),
                       .state = {states[i].Int()}});
  }
  return history;
}

Result<ExgDataParams> WireToExgDataParams(const json::Node& wire) {
  ExgDataParams params;
  // The order of both lists is kept, and a missing list counts as empty.
  for (const json::Node& write : wire.Field("writePVs").Elements()) {
    params.writes.push_back({write.Field("path").String(), WireToPV(write.Field("pv"))});
  }
  for (const json::Node& path : wire.Field("readPaths").Elements()) {
    params.read_paths.push_back(path.String());
  }
  return params;
}

Result<AttrValues> WireToAttributes(const json::Node& wire) {
  AttrValues attributes;
  for (const auto& [name, value] : wire.Members()) {
    attributes[name] = value.Dynamic();
  }
  return attributes;
}

}  // namespace

Result<PV> BytesToPV(std::string_view bytes) {
  return Decode(bytes, StrictWireToPV, "Conversion of JSON to PV failed");
}

PV BytesToPVLenient(std::string_view bytes) {
  if (auto pv = BytesToPV(bytes)) {
    return std::move(*pv);
  }
  // "21.5" becomes a number, an object with an unknown key becomes a map as a whole, and "on"
  // stays text.
  return {.time = Now(), .value = json::Decode(bytes).value_or(bytes)};
}

Result<std::vector<PV>> BytesToHist(std::string_view bytes) {
  return Decode(bytes, WireToHist, "Conversion of JSON to history failed");
}

Result<ExgDataParams> BytesToExgDataParams(std::string_view bytes) {
  return Decode(bytes, WireToExgDataParams, "Invalid JSON for ExgData parameters");
}

Result<AttrValues> BytesToAttributes(std::string_view bytes) {
  return Decode(bytes, WireToAttributes, "Conversion of JSON to attributes failed");
}

}  // namespace ostrel::kelo::encoding

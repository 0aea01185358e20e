// The input is read as plain JSON, as each record of the REST protocol and as the configuration.

#include <string>
#include <tuple>

#include "fuzz/support.h"
#include "kelo/encoding/decode.h"
#include "kelo/encoding/encode.h"
#include "lib/json/decode.h"
#include "lib/json/encode.h"
#include "rtcfg/codec.h"

namespace ostrel::fuzz {
namespace {

using namespace kelo::encoding;

// Holds the two decoders against each other: Decode must accept exactly what DecodeLiteral accepts
// without trailing content, and both must give the same value. That value must then survive
// encoding and decoding in either layout.
void CheckJSON(std::string_view input) {
  const auto value = json::Decode(input);
  const auto literal = json::DecodeLiteral(input);
  Check(value.has_value() == (literal && !literal->trailing_content));
  if (!value) {
    return;
  }
  Check(json::ToDynamic(literal->value) == *value);
  for (const auto layout : {json::Layout::kCompact, json::Layout::kIndented}) {
    Check(Must(json::Decode(Must(json::Encode(*value, layout)))) == *value);
  }
}

// Input that a record's decoder refuses is passed over. What it accepts must encode, and decode
// again to an equal record.
void CheckRecords(std::string_view input) {
  if (const auto pv = BytesToPV(input)) {
    Check(Must(BytesToPV(Must(PVToBytes(*pv)))) == *pv);
  }
  if (const auto history = BytesToHist(input)) {
    Check(Must(BytesToHist(Must(HistToBytes(*history)))) == *history);
  }
  if (const auto attributes = BytesToAttributes(input)) {
    // Attributes are written as part of a properties record, from which BytesToAttributes must
    // pick them out again.
    const std::string bytes = Must(PropertiesToBytes({.attributes = *attributes}, ""));
    Check(Must(BytesToAttributes(bytes)) == *attributes);
  }
  // The lenient reader gives a PV for any input, even for one that BytesToPV refuses, and that PV
  // must still be encodable.
  Must(PVToBytes(BytesToPVLenient(input)));
  std::ignore = BytesToExgDataParams(input);
}

// What was loaded must load as the same after it was saved.
void CheckConfig(std::string_view input) {
  if (const auto config = rtcfg::Decode(input)) {
    const any::Value record = rtcfg::ToValue(*config);
    const std::string saved = Must(json::Encode(record, json::Layout::kIndented));
    Check(rtcfg::ToValue(Must(rtcfg::Decode(saved))) == record);
  }
}

}  // namespace

void Fuzz(std::string_view input) {
  CheckJSON(input);
  CheckRecords(input);
  CheckConfig(input);
}

}  // namespace ostrel::fuzz

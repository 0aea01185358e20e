/*
 * Prepares values for writing and reads single values by script. The steps for a write build on
 * each other: ConvertNumber adapts the number to the parameter type, CheckType then demands the
 * exact type, and CheckRange finally tests the limits of the transport. ValueToWrite runs all
 * three in this order and adds the parameter's name to errors.
 */
#include "vmodel/values.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "kelo/error.h"
#include "lib/text/number.h"

namespace ostrel::vmodel {
namespace {

bool IsIntegral(std::string_view type) { return type == "INTEGER" || type == "ENUM"; }

// T decides what is accepted; `types` serves just the message.
template <typename T>
Result<> Expect(std::string_view types, const any::Value& value) {
  if (!value.Is<T>()) {
    return Errorf("Invalid type for {}: {}", types, any::ToSource(value));
  }
  return {};
}

}  // namespace

any::Value ConvertNumber(std::string_view type, const any::Value& value) {
  // 21.7 becomes 21 and -21.7 becomes -21 for an INTEGER, while a FLOAT keeps its fraction. A
  // number such as 1e30 yields no integer, falls through as a double and is then refused by
  // CheckType.
  if (const auto* number = value.As<double>(); number != nullptr && IsIntegral(type)) {
    if (const auto integer = text::TruncateToInt(*number)) {
      return *integer;
    }
  }
  return value;
}

Result<> CheckType(std::string_view type, const any::Value& value) {
  if (type == "BOOL" || type == "ACTION") {
    return Expect<bool>("BOOL/ACTION", value);
  }
  if (IsIntegral(type)) {
    return Expect<std::int64_t>("INTEGER/ENUM", value);
  }
  if (type == "FLOAT") {
    return Expect<double>(type, value);
  }
  if (type == "STRING") {
    return Expect<std::string>(type, value);
  }
  // An unknown type is an error, so a parameter of such a type cannot be written.
  return Errorf("Unsupported type: {}", type);
}

Result<> CheckRange(const any::Value& value) {
  // 2147483647 passes and 2147483648 does not. Values that are neither integer nor double, such as
  // strings, pass both tests. The minimum and maximum of the parameter are not looked at here.
  if (const auto* integer = value.As<std::int64_t>();
      integer != nullptr && !std::in_range<std::int32_t>(*integer)) {
    return Errorf("Value out of range: {}", *integer);
  }
  if (const auto* number = value.As<double>(); number != nullptr && !std::isfinite(*number)) {
    return Errorf("Value not finite: {}", text::FormatFloat(*number));
  }
  return {};
}

Result<any::Value> ValueToWrite(std::string_view channel_address,
                                const ccu::itf::ParameterDescription& parameter,
                                const any::Value& value) {
  any::Value converted = ConvertNumber(parameter.type, value);
  if (const auto fits = CheckType(parameter.type, converted); !fits) {
    return Errorf("Writing parameter {}.{} failed: {}", channel_address, parameter.id,
                  fits.error());
  }
  if (const auto carried = CheckRange(converted); !carried) {
    return kelo::NewErrorf(kelo::kBadRequest, "Writing parameter {}.{} failed: {}", channel_address,
                           parameter.id, carried.error());
  }
  return converted;
}

Result<kelo::PV> ReadByScript(const ccu::script::Client& client,
                              const ccu::script::ValObjDef& object) {
  // Fails here if the script as a whole fails. front() relies on a result for the one object asked
  // for.
  ASSIGN_OR_RETURN(auto values, client.ReadValues({object}));
  ccu::script::Value& read = values.front();
  // The script may succeed and still report an error for this object, which then becomes the error
  // of the read.
  if (read.err) {
    return std::move(*read.err);
  }
  return kelo::PV{.time = kelo::ToTime(read.timestamp),
                  .value = std::move(read.value),
                  .state = read.uncertain ? kelo::kStateUncertain : kelo::kStateGood};
}

}  // namespace ostrel::vmodel

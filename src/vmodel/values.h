#pragma once

#include <string_view>

#include "ccu/itf/descriptions.h"
#include "ccu/script/client.h"
#include "kelo/pv.h"
#include "lib/any/value.h"
#include "lib/result.h"

// Values on their way between a client and the CCU. A `type` is that of a parameter.
namespace ostrel::vmodel {

// JSON has only one kind of number, so for INTEGER and ENUM it is cut toward zero. One that does
// not fit stays as it is, and thus of the wrong type.
any::Value ConvertNumber(std::string_view type, const any::Value& value);

Result<> CheckType(std::string_view type, const any::Value& value);

// Whether the wire to the CCU carries a value of the right type: an integer of 32 bits, a finite
// number.
Result<> CheckRange(const any::Value& value);

// These steps for a parameter of a channel, real or virtual. The error names the parameter, and
// one of range has the status 400.
Result<any::Value> ValueToWrite(std::string_view channel_address,
                                const ccu::itf::ParameterDescription& parameter,
                                const any::Value& value);

// Runs one HM script.
Result<kelo::PV> ReadByScript(const ccu::script::Client& client,
                              const ccu::script::ValObjDef& object);

}  // namespace ostrel::vmodel

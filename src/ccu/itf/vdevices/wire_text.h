#pragma once

#include <string>
#include <string_view>

#include "lib/any/value.h"
#include "lib/result.h"

// Texts from the CCU that cannot be taken as they come.
namespace ostrel::ccu::itf::vdevices {

// The detail of ReceiverAddress's error for a URL that is valid, but is called at the CCU's
// address, which no call could reach.
struct CCUAddressUncallable {
  bool operator==(const CCUAddressUncallable&) const = default;
};

// The "host:port/path" at which a logic layer is reached that registers as `url`. Fails if no call
// could reach it there.
Result<std::string> ReceiverAddress(std::string_view url, std::string_view ccu_addr);

// Resolves the decimal character references ("&#228;") in a text, which must be ASCII. A reference
// to a character that the CCU could not read back fails, as it would make the whole set unreadable
// once stored. Any other value stays as it is.
Result<any::Value> FixStringParamValue(const any::Value& value);

}  // namespace ostrel::ccu::itf::vdevices

#pragma once

#include <string_view>

#include "lib/any/value.h"
#include "lib/result.h"
#include "rtcfg/config.h"

namespace ostrel::rtcfg {

// Reads the first JSON value of `text`. Keys match in any case, and unknown ones are ignored.
Result<Config> Decode(std::string_view text);

// The record with the keys and in the order of the file.
any::Value ToValue(const Config& config);

}  // namespace ostrel::rtcfg

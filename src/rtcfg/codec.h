#pragma once

#include <string_view>

#include "lib/any/value.h"
#include "lib/json/node.h"
#include "lib/result.h"
#include "rtcfg/config.h"

namespace ostrel::rtcfg {

// Reads the first JSON value of `text`. Keys match in any case, and unknown ones are ignored.
Result<Config> Decode(std::string_view text);

// Reads a part of the record from its place in a document as Decode reads it there, leaving the
// errors in the node. What is missing or null keeps what `part` holds. For a Device, or for the
// CCU's interfaces.
template <typename Part>
void DecodePart(const json::Node& node, Part& part);

// The record with the keys and in the order of the file.
any::Value ToValue(const Config& config);

}  // namespace ostrel::rtcfg

#pragma once

#include <string>

#include "lib/any/value.h"
#include "lib/result.h"

namespace ostrel::json {

enum class Layout { kCompact, kIndented };

// Writes maps in the order of their keys and records in the order of their fields; numbers in the
// shortest form that reads back exactly; "<", ">" and "&" as escapes; invalid UTF-8 as U+FFFD.
// Fails on NaN and the infinities.
Result<std::string> Encode(const any::Value& value, Layout layout = Layout::kCompact);

}  // namespace ostrel::json

#pragma once

#include <string_view>

#include "lib/any/value.h"
#include "lib/result.h"

namespace ostrel::tmpl {

// The value of a constant token:
// - a text, in double quotes with backslash escapes or in backquotes without;
// - an integer, also as 0x1F, 0b101, 0o17, 017, 1_000 or a character in single quotes;
// - a floating-point number, which is one with a point or an exponent.
Result<any::Value> ParseConstant(std::string_view token);

}  // namespace ostrel::tmpl

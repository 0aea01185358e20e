#pragma once

#include <string>
#include <string_view>

#include "lib/any/value.h"
#include "lib/result.h"

// Values on their way into a script and out of a reply. Nothing from outside enters a script but
// through these literals.
namespace ostrel::ccu::script {

// Fails on a NUL, which would end the script.
Result<std::string> TextLiteral(std::string_view text);

// Refuses an ID or name with a NUL, or with a tab, which would make it two in a list.
Result<> CheckID(std::string_view id);

// `type` is that of a ValObjDef.
Result<std::string> ValueLiteral(std::string_view type, const any::Value& value);

// The empty text gives the type's zero.
Result<any::Value> ParseValue(std::string_view type, std::string_view text);

}  // namespace ostrel::ccu::script

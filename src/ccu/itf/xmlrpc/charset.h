#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace ostrel::ccu::itf::xmlrpc {

// Converts an XML document from the character set that its prolog names to UTF-8. None if it needs
// no conversion. Labels are those of the WHATWG Encoding Standard, where ISO-8859-1 stands for
// windows-1252.
Result<std::optional<std::string>> ConvertToUTF8(std::string_view document);

}  // namespace ostrel::ccu::itf::xmlrpc

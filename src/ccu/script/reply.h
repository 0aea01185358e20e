#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

// The form that the replies of all scripts share.
namespace ostrel::ccu::script {

// The lines of a reply as ReGaHss sends it, in UTF-8 and without the trailer.
Result<std::vector<std::string>> SplitReply(std::string_view reply);

// The lines behind the first, which must be "OK". An error begins with `activity`.
Result<std::span<const std::string>> AfterOK(std::span<const std::string> lines,
                                             std::string_view activity);

// The pieces between a line's separators, at least one.
std::vector<std::string> SplitFields(std::string_view line, std::string_view separator = "\t");

}  // namespace ostrel::ccu::script

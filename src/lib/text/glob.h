#pragma once

#include <string_view>

#include "lib/result.h"

namespace ostrel::text {

// Whether the whole of `name` matches a shell-style pattern: "*" is any run of characters and "?"
// any one character, neither a slash; "[a-z]" and "[^a-z]" are classes; "\" quotes the character
// after it. A malformed pattern fails with "syntax error in pattern", whatever the name.
Result<bool> MatchGlob(std::string_view pattern, std::string_view name);

}  // namespace ostrel::text

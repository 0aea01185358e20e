#pragma once

#include <string_view>

#include "lib/result.h"
#include "lib/tmpl/function.h"
#include "lib/tmpl/syntax.h"

namespace ostrel::tmpl {

// An error begins with its line number.
Result<Program> ParseProgram(std::string_view name, std::string_view source,
                             const Functions& functions);

}  // namespace ostrel::tmpl

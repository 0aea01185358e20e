#pragma once

#include <string>

#include "lib/any/value.h"
#include "lib/result.h"
#include "lib/tmpl/syntax.h"

namespace ostrel::tmpl {

// An error begins with its line number.
Result<std::string> ExecuteProgram(const Program& program, const any::Value& data);

}  // namespace ostrel::tmpl

#pragma once

#include <string>
#include <string_view>

#include "lib/result.h"
#include "lib/tmpl/ref.h"

// The built-in functions that join the default text forms of their arguments.
namespace ostrel::tmpl {

// How an action prints nothing.
inline constexpr std::string_view kNoValue = "<no value>";

// Puts a blank between two arguments if neither is a text.
Result<std::string> Print(Arguments arguments);

// Puts a blank between any two arguments, and a line feed at the end.
Result<std::string> Println(Arguments arguments);

// These join as Print does, with kNoValue for nothing, and escape the result.
Result<std::string> Html(Arguments arguments);
Result<std::string> Js(Arguments arguments);
Result<std::string> UrlQuery(Arguments arguments);

}  // namespace ostrel::tmpl

#pragma once

#include <string>

#include "lib/result.h"
#include "lib/tmpl/ref.h"

namespace ostrel::tmpl {

// The built-in printf: the first argument is a text with directives for the others, of the form
// %<flags><width>.<precision><verb>. "*" takes a width or precision from the arguments, and "[n]"
// in front of "*" or the verb selects an argument. A mistake shows in the result, as in
// "%!d(string=a)" or "%!d(MISSING)"; only a format that is no text and too long a result fail.
Result<std::string> Printf(Arguments arguments);

}  // namespace ostrel::tmpl

#pragma once

#include "lib/result.h"
#include "lib/tmpl/ref.h"

// The built-in comparisons. They take flags, integers, floating-point numbers and texts, and fail
// if the kinds differ: 1 cannot be compared with 1.0.
namespace ostrel::tmpl {

// Whether the first argument equals one of the others. Nothing can be compared with anything, and
// equals only itself.
Result<bool> Eq(Arguments arguments);
Result<bool> Ne(Arguments arguments);

// Flags have no order. Gt and Ge are the negations of Le and Lt, so they hold for NaN.
Result<bool> Lt(Arguments arguments);
Result<bool> Le(Arguments arguments);
Result<bool> Gt(Arguments arguments);
Result<bool> Ge(Arguments arguments);

}  // namespace ostrel::tmpl

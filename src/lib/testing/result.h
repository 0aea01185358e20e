/*
 * Lets GoogleTest print a Result and match its success, value or message.
 */
#pragma once

#include <ostream>
#include <string>
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/result.h"

namespace ostrel {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Result.
template <typename T>
void PrintTo(const Result<T>& result, std::ostream* out) {
  if (!result) {
    *out << "failure: " << result.error().Message();
  } else if constexpr (std::is_void_v<T>) {
    *out << "success";
  } else {
    *out << ::testing::PrintToString(*result);
  }
}

}  // namespace ostrel

// Matchers for a Result.
namespace ostrel::testing {

MATCHER(Succeeds, "") { return arg.has_value(); }

// `value` may be a plain value or a matcher. has_value comes first, as a failed Result must not be
// dereferenced.
MATCHER_P(Holds, value, "") {
  return arg.has_value() && ::testing::ExplainMatchResult(value, *arg, result_listener);
}

MATCHER_P(Fails, message, "") {
  return !arg.has_value() &&
         ::testing::ExplainMatchResult(message, arg.error().Message(), result_listener);
}

}  // namespace ostrel::testing

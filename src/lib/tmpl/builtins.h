#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "lib/tmpl/budget.h"
#include "lib/tmpl/function.h"
#include "lib/tmpl/ref.h"

namespace ostrel::tmpl {

// A built-in function or one of the caller's, as an execution sees it.
struct Callee {
  static constexpr size_t kAny = std::numeric_limits<size_t>::max();
  using Body = std::function<Result<Ref>(Arguments, Budget&)>;

  std::string name;
  size_t min_arguments = 0;
  size_t max_arguments = 0;
  Body body;

  // If set, the first argument of this truth is the result, and the others are not evaluated.
  std::optional<bool> stops_at;
};

std::optional<Callee> FindCallee(std::string_view name, const Functions& functions);

// False for nothing, false, zero and an empty text, list or map.
bool IsTrue(const any::Value& value);

}  // namespace ostrel::tmpl

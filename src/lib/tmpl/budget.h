#pragma once

#include <cstddef>

#include "lib/any/value.h"
#include "lib/result.h"
#include "lib/tmpl/limits.h"

namespace ostrel::tmpl {

// What is left of one execution's steps and volume.
class Budget {
 public:
  Result<> Step();
  Result<> SpendBytes(size_t bytes);

  // Pays for all that `value` holds, and checks its depth and the size of its texts.
  Result<> Spend(const any::Value& value) { return Spend(value, 0); }

 private:
  Result<> Spend(const any::Value& value, size_t depth);
  Result<> SpendMembers(const auto& members, size_t depth);

  size_t steps_ = kMaxSteps;
  size_t volume_ = kMaxVolume;
};

Result<> CheckTextSize(size_t size);

}  // namespace ostrel::tmpl

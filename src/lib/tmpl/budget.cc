/*
 * Charges an execution for its steps and for the values it handles, and fails once either
 * allowance is used up. Spend walks a value recursively, paying for each part through SpendBytes,
 * so both counters only ever go down.
 */
#include "lib/tmpl/budget.h"

#include "lib/overloaded.h"

namespace ostrel::tmpl {
namespace {

// About what they take in memory. Fixed, so that a template fails on all machines or on none.
constexpr size_t kValueSize = 56;
constexpr size_t kKeySize = 64;

Error TooDeep() { return Errorf("value is nested deeper than {} levels", kMaxValueDepth); }

}  // namespace

Result<> Budget::Step() {
  // Testing before counting down keeps the unsigned counter from wrapping; exactly kMaxSteps calls
  // succeed.
  if (steps_ == 0) {
    return Errorf("execution takes more than {} steps", kMaxSteps);
  }
  --steps_;
  return {};
}

Result<> Budget::SpendBytes(size_t bytes) {
  // An amount that does not fit is refused without being deducted.
  if (bytes > volume_) {
    return Errorf("execution handles more than {} bytes", kMaxVolume);
  }
  volume_ -= bytes;
  return {};
}

Result<> Budget::SpendMembers(const auto& members, size_t depth) {
  for (const auto& [name, value] : members) {
    // A member with a two-byte name pays 66 here, and its value pays separately.
    RETURN_IF_ERROR(SpendBytes(kKeySize + name.size()));
    RETURN_IF_ERROR(Spend(value, depth));
  }
  return {};
}

Result<> Budget::Spend(const any::Value& value, size_t depth) {
  // Tested before descending, this also bounds the recursion. The outermost value has depth 0.
  if (depth > kMaxValueDepth) {
    return TooDeep();
  }
  // Every value pays this, containers too: a list of two integers costs 3 * 56 = 168.
  RETURN_IF_ERROR(SpendBytes(kValueSize));
  return value.Visit(Overloaded{
      [&](const std::string& text) -> Result<> {
        RETURN_IF_ERROR(CheckTextSize(text.size()));
        return SpendBytes(text.size());
      },
      [&](const any::List& list) -> Result<> {
        for (const any::Value& element : list) {
          RETURN_IF_ERROR(Spend(element, depth + 1));
        }
        return {};
      },
      [&](const any::Map& map) { return SpendMembers(map, depth + 1); },
      [&](const any::Record& record) { return SpendMembers(record, depth + 1); },
      [](const auto& /*scalar*/) { return Result<>(); },
  });
}

Result<> CheckTextSize(size_t size) {
  if (size > kMaxTextSize) {
    return Errorf("text is longer than {} bytes", kMaxTextSize);
  }
  return {};
}

}  // namespace ostrel::tmpl

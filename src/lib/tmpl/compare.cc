/*
 * Orders two dynamically typed values and derives the comparison functions from that one ordering.
 * Order tries a fixed set of type pairings until one fits, Equal adds nulls and flags, and the
 * functions below read or negate the result, passing errors on. Arguments are indexed unchecked,
 * so Eq and Ne need at least one and the others two.
 */
#include "lib/tmpl/compare.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ostrel::tmpl {
namespace {

template <typename A, typename B = A>
std::optional<std::partial_ordering> OrderAs(const any::Value& left, const any::Value& right) {
  const auto* a = left.As<A>();
  const auto* b = right.As<B>();
  if (a == nullptr || b == nullptr) {
    return std::nullopt;
  }
  if constexpr (std::is_same_v<A, B>) {
    return *a <=> *b;
  } else {
    // Compares signed with unsigned by value, without conversion: for -1 and 1u this is false <=>
    // true, which is less.
    return std::cmp_greater(*a, *b) <=> std::cmp_less(*a, *b);
  }
}

Result<std::partial_ordering> Order(const any::Value& left, const any::Value& right) {
  for (const auto order_as :
       {OrderAs<double>, OrderAs<std::string>, OrderAs<std::int64_t>, OrderAs<std::uint64_t>,
        OrderAs<std::int64_t, std::uint64_t>, OrderAs<std::uint64_t, std::int64_t>}) {
    if (const auto order = order_as(left, right)) {
      return *order;
    }
  }
  if (any::TypeName(left) == any::TypeName(right)) {
    return Errorf("invalid type for comparison: {}", any::TypeName(left));
  }
  return Errorf("incompatible types for comparison: {} and {}", any::TypeName(left),
                any::TypeName(right));
}

Result<bool> Equal(const any::Value& left, const any::Value& right) {
  // Order has no pairing for nulls and flags, so they are settled here. A flag against an integer
  // goes on to Order and fails.
  if (left.IsNull() || right.IsNull() || (left.Is<bool>() && right.Is<bool>())) {
    return left == right;
  }
  ASSIGN_OR_RETURN(const auto order, Order(left, right));
  return std::is_eq(order);
}

Result<bool> Negate(Result<bool> truth) {
  RETURN_IF_ERROR(truth);
  return !*truth;
}

}  // namespace

Result<bool> Eq(Arguments arguments) {
  // Stops at the first match, so 1, 1, "a" is true, while 1, "a", 1 fails at the text.
  for (const Ref& other : arguments.subspan(1)) {
    ASSIGN_OR_RETURN(const bool equal, Equal(*arguments[0], *other));
    if (equal) {
      return true;
    }
  }
  return false;
}

Result<bool> Ne(Arguments arguments) { return Negate(Eq(arguments)); }

Result<bool> Lt(Arguments arguments) {
  ASSIGN_OR_RETURN(const auto order, Order(*arguments[0], *arguments[1]));
  return std::is_lt(order);
}

Result<bool> Le(Arguments arguments) {
  ASSIGN_OR_RETURN(const auto order, Order(*arguments[0], *arguments[1]));
  return std::is_lteq(order);
}

Result<bool> Gt(Arguments arguments) { return Negate(Le(arguments)); }

Result<bool> Ge(Arguments arguments) { return Negate(Lt(arguments)); }

}  // namespace ostrel::tmpl

/*
 * Provides the functions that a template can call by name and the rule for what counts as true.
 * FindCallee looks among the caller's functions first and then in the built-in table, and returns
 * a Callee with its argument limits and body. Bodies take the arguments and the budget: Metered
 * wraps plain functions and charges for everything they read and make, while the others charge for
 * less or nothing because they look at only part of their arguments.
 */
#include "lib/tmpl/builtins.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "lib/overloaded.h"
#include "lib/tmpl/compare.h"
#include "lib/tmpl/print.h"
#include "lib/tmpl/printf.h"

namespace ostrel::tmpl {
namespace {

// The body of a function that may read all of its arguments and makes a new value.
template <typename Callable>
Callee::Body Metered(Callable function) {
  return [function = std::move(function)](Arguments arguments, Budget& budget) -> Result<Ref> {
    // Arguments are paid for before the function runs, so it does no work on input that exceeds
    // the budget. The result can only be charged once it exists.
    for (const Ref& argument : arguments) {
      RETURN_IF_ERROR(budget.Spend(*argument));
    }
    ASSIGN_OR_RETURN(any::Value result, function(arguments));
    RETURN_IF_ERROR(budget.Spend(result));
    return Own(std::move(result));
  };
}

// Passes on the final argument without testing any for truth. It needs at least one, hence the
// minimum of 1 for "and" and "or" in the table.
Result<Ref> Last(Arguments arguments, Budget& /*budget*/) { return arguments.back(); }

Result<Ref> Not(Arguments arguments, Budget& /*budget*/) { return Own(!IsTrue(*arguments[0])); }

// The number of a text's bytes or a list's elements.
std::optional<size_t> SequenceSize(const any::Value& value) {
  if (const auto* text = value.As<std::string>()) {
    return text->size();
  }
  if (const auto* list = value.As<any::List>()) {
    return list->size();
  }
  return std::nullopt;
}

Result<Ref> Len(Arguments arguments, Budget& /*budget*/) {
  const any::Value& value = *arguments[0];
  const auto* map = value.As<any::Map>();
  // Maps are counted here and not in SequenceSize, because Slice uses that function to refuse
  // whatever has no order of positions.
  const std::optional<size_t> size = map != nullptr ? map->size() : SequenceSize(value);
  if (!size) {
    return Errorf("len of type {}", any::TypeName(value));
  }
  return Own(static_cast<std::int64_t>(*size));
}

// An integer from 0 to below `end`.
Result<size_t> Position(const any::Value& index, size_t end) {
  const auto check = [&](auto number) -> Result<size_t> {
    // The std::cmp functions compare by value across signed and unsigned types. With an `end` of
    // 3, the numbers 0 to 2 pass, while -1 and 3 fail.
    if (std::cmp_less(number, 0) || std::cmp_greater_equal(number, end)) {
      return Errorf("index out of range: {}", number);
    }
    return static_cast<size_t>(number);
  };
  if (const auto* number = index.As<std::int64_t>()) {
    return check(*number);
  }
  if (const auto* number = index.As<std::uint64_t>()) {
    return check(*number);
  }
  return Errorf("cannot index with type {}", any::TypeName(index));
}

Result<Ref> Element(const Ref& item, const any::Value& index) {
  if (const auto* list = item->As<any::List>()) {
    ASSIGN_OR_RETURN(const size_t at, Position(index, list->size()));
    return PartOf(item, (*list)[at]);
  }
  if (const auto* text = item->As<std::string>()) {
    ASSIGN_OR_RETURN(const size_t at, Position(index, text->size()));
    // A text gives the number of the byte, not a character; the cast keeps it between 0 and 255.
    return Own(int{static_cast<std::uint8_t>((*text)[at])});
  }
  const auto* map = item->As<any::Map>();
  if (map == nullptr) {
    return Errorf("can't index item of type {}", any::TypeName(*item));
  }
  const auto* key = index.As<std::string>();
  if (key == nullptr) {
    return Errorf("cannot index map with type {}", any::TypeName(index));
  }
  const auto member = map->find(*key);
  // A missing key is no error but gives an empty value.
  return member != map->end() ? PartOf(item, member->second) : Own({});
}

Result<Ref> Index(Arguments arguments, Budget& budget) {
  Ref item = arguments[0];
  if (item->IsNull()) {
    return Error("index of nil");
  }
  // Each index goes one level deeper into the previous result, so the indexes 1 and "a" select
  // member "a" of element 1. Without any index the item itself comes back. Only the indexes are
  // charged, as the item is not read as a whole.
  for (const Ref& index : arguments.subspan(1)) {
    RETURN_IF_ERROR(budget.Spend(*index));
    ASSIGN_OR_RETURN(item, Element(item, *index));
  }
  return item;
}

// A list takes a third index, which only has to lie between the second and the end.
Result<Ref> Slice(Arguments arguments, Budget& budget) {
  const any::Value& item = *arguments[0];
  const Arguments indexes = arguments.subspan(1);
  const std::optional<size_t> size = SequenceSize(item);
  if (!size) {
    return Errorf("can't slice item of type {}", any::TypeName(item));
  }
  const auto* text = item.As<std::string>();
  // Indexes that are not given keep these defaults: a list of five elements with the single index
  // 2 gets the bounds 2, 5, 5 and yields three elements.
  std::array<size_t, 3> bounds = {0, *size, *size};
  if (text != nullptr && indexes.size() == bounds.size()) {
    return Error("cannot 3-index slice a string");
  }
  for (size_t i = 0; i < indexes.size(); ++i) {
    // The end itself is a valid bound, hence the 1 added; slicing there gives an empty part.
    ASSIGN_OR_RETURN(bounds[i], Position(*indexes[i], *size + 1));
  }
  // Finds the first bound that is smaller than the one before it, so a predecessor exists for the
  // message: 3, 2, 5 reports "3 > 2". Past this check the subtraction below cannot wrap.
  if (const auto* fall = std::ranges::is_sorted_until(bounds); fall != bounds.end()) {
    return Errorf("invalid slice index: {} > {}", *std::prev(fall), *fall);
  }
  const size_t count = bounds[1] - bounds[0];
  any::Value part;
  if (text != nullptr) {
    part = text->substr(bounds[0], count);
  } else {
    const auto elements = std::span(*item.As<any::List>()).subspan(bounds[0], count);
    part = any::List(elements.begin(), elements.end());
  }
  // Just the part cut out is paid for, however large the item is.
  RETURN_IF_ERROR(budget.Spend(part));
  return Own(std::move(part));
}

// Each entry holds the name, the least and greatest number of arguments and the body; "and" and
// "or" share a body and differ in the flag behind it. The table is built at the first call and
// then reused.
const std::vector<Callee>& Builtins() {
  static const std::vector<Callee> builtins = {
      {"and", 1, Callee::kAny, Last, false},
      {"or", 1, Callee::kAny, Last, true},
      {"not", 1, 1, Not},
      {"eq", 2, Callee::kAny, Metered(&Eq)},
      {"ne", 2, 2, Metered(&Ne)},
      {"lt", 2, 2, Metered(&Lt)},
      {"le", 2, 2, Metered(&Le)},
      {"gt", 2, 2, Metered(&Gt)},
      {"ge", 2, 2, Metered(&Ge)},
      {"len", 1, 1, Len},
      {"index", 1, Callee::kAny, Index},
      {"slice", 1, 4, Slice},
      {"print", 0, Callee::kAny, Metered(&Print)},
      {"println", 0, Callee::kAny, Metered(&Println)},
      {"printf", 1, Callee::kAny, Metered(&Printf)},
      {"html", 0, Callee::kAny, Metered(&Html)},
      {"js", 0, Callee::kAny, Metered(&Js)},
      {"urlquery", 0, Callee::kAny, Metered(&UrlQuery)},
  };
  return builtins;
}

}  // namespace

std::optional<Callee> FindCallee(std::string_view name, const Functions& functions) {
  // Looking here first lets a caller's function hide a built-in one of the same name. Its arity
  // serves as both limits, so the number of arguments is fixed.
  if (const auto own = functions.find(name); own != functions.end()) {
    const Function& function = own->second;
    return Callee{own->first, function.Arity(), function.Arity(), Metered(function)};
  }
  const auto builtin = std::ranges::find(Builtins(), name, &Callee::name);
  return builtin != Builtins().end() ? std::optional(*builtin) : std::nullopt;
}

bool IsTrue(const any::Value& value) {
  return value.Visit(Overloaded{
      [](const any::Record& /*record*/) { return true; },
      []<typename T>(const T& content) { return content != T(); },
  });
}

}  // namespace ostrel::tmpl

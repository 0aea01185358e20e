/*
 * Reads a literal value field by field, without stopping at the first mismatch. The typed getters
 * go through Expect, which answers with a zero value and records an error in the cell that a node
 * hands to its children. A caller can thus read a whole record and look at Err once at the end.
 * The path that each node carries is text for the messages.
 */
#include "lib/json/node.h"

#include <algorithm>

#include "lib/text/unicode.h"

namespace ostrel::json {
namespace {

// The keys of maps come from outside, and every node below one would hold a copy.
constexpr size_t kMaxNameInPlace = 64;

}  // namespace

Node::Node(const any::Value& value, std::string place, bool keys_sorted, any::ErrorCell cell)
    : value_(&value), place_(std::move(place)), keys_sorted_(keys_sorted), cell_(std::move(cell)) {}

// Below the place "x" the name "s" gives "x.s"; at the root, whose place is empty, it is just "s".
std::string Node::PlaceOf(std::string_view name) const {
  return place_ + (place_.empty() ? "" : ".") + std::string(name, 0, kMaxNameInPlace);
}

Node Node::Child(const any::Value& value, std::string_view name) const {
  return {value, PlaceOf(name), keys_sorted_, cell_};
}

template <typename T>
const T& Node::Expect(std::string_view type) const {
  // Static because a reference to it is returned. Null takes this way too, but without an error.
  static const T zero{};
  if (const auto* content = value_->As<T>()) {
    return *content;
  }
  if (!IsNull()) {
    SetErr(Errorf("json: {} is not {}", place_.empty() ? "the value" : place_, type));
  }
  return zero;
}

std::string Node::String() const { return Expect<std::string>("a string"); }

bool Node::Bool() const { return Expect<bool>("a boolean"); }

std::int64_t Node::Int() const {
  // Other unsigned numbers exceed the signed range and fail below.
  if (const auto* number = value_->As<std::uint64_t>(); number != nullptr && *number == 0) {
    return 0;  // The literal -0.
  }
  return Expect<std::int64_t>("a 64-bit integer");
}

std::vector<Node> Node::Elements() const {
  std::vector<Node> elements;
  for (const any::Value& element : Expect<any::List>("an array")) {
    // The size before the insertion is the element's index, so the first one in "v" is "v.0".
    elements.push_back(Child(element, fmt::to_string(elements.size())));
  }
  return elements;
}

// Goes on to the end instead of returning the first match, so that the last one wins: {"ts": 1,
// "TS": 2} gives 2. With sorted keys the last one is still returned, but an error is recorded as
// well.
const any::Value* Node::Find(std::string_view name) const {
  const any::Field* found = nullptr;
  for (const any::Field& field : Expect<any::Record>("an object")) {
    if (!text::EqualFold(field.name, name)) {
      continue;
    }
    if (found != nullptr && keys_sorted_) {
      const auto key = [](const any::Field& member) {
        return text::Quote(std::string_view(member.name).substr(0, kMaxNameInPlace));
      };
      SetErr(
          Errorf("json: {} is given twice, as {} and {}", PlaceOf(name), key(*found), key(field)));
    }
    found = &field;
  }
  return found == nullptr ? nullptr : &found->value;
}

Node Node::Field(std::string_view name) const {
  // Static because the child keeps a pointer to it. Being null, it lets lookups be chained through
  // absent members.
  static const any::Value missing;
  const any::Value* found = Find(name);
  return Child(found == nullptr ? missing : *found, name);
}

bool Node::Has(std::string_view name) const { return Find(name) != nullptr; }

void Node::AllowOnly(std::initializer_list<std::string_view> names) const {
  for (const any::Field& field : Expect<any::Record>("an object")) {
    if (std::ranges::none_of(names, [&](auto name) { return text::EqualFold(field.name, name); })) {
      SetErr(Errorf("json: unknown field {}", text::Quote(field.name)));
      return;
    }
  }
}

std::map<std::string, Node> Node::Members() const {
  std::map<std::string, Node> members;
  for (const auto& [name, value] : Expect<any::Record>("an object")) {
    // A repeated key replaces the earlier entry, as in ToDynamic, but "a" and "A" remain two
    // members.
    members.insert_or_assign(name, Child(value, name));
  }
  return members;
}

}  // namespace ostrel::json

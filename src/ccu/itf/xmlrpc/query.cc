/*
 * Reads typed pieces out of a value and gathers errors in one place. The typed reads go through
 * Expect, which records a mismatch in the shared cell and then gives an absent value, so that the
 * rest of a chain runs on to zero values. A caller can thus check Err once, before it acts on what
 * it read.
 */
#include "ccu/itf/xmlrpc/query.h"

#include <algorithm>

#include "lib/text/number.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

const Value& Nothing() {
  // Static, so that queries may point to it after the call returns.
  static const Value absent = Value::Absent();
  return absent;
}

template <typename Number>
Number Parse(const Query& query, const Value& value, Result<Number> (*parse)(std::string_view),
             std::string_view type) {
  // Stops an absent value, or the one that Expect gives after an error, from being parsed as an
  // empty text and recorded as invalid.
  if (value.Is(Kind::kAbsent)) {
    return 0;
  }
  const Result<Number> number = parse(value.Text());
  if (!number) {
    query.SetErr(Errorf("Invalid {}: {}", type, value.Text()));
  }
  return number.value_or(0);
}

}  // namespace

const Value& Query::Expect(bool fits, std::string_view complaint) const {
  if (!fits && !value_->Is(Kind::kAbsent)) {
    SetErr(Error(std::string(complaint)));
  }
  // A mismatch recorded just above counts here too, as does an earlier error elsewhere in the
  // chain.
  return cell_.Failed() ? Nothing() : *value_;
}

std::int64_t Query::Int() const {
  const bool fits = value_->Is(Kind::kI4) || value_->Is(Kind::kInt);
  return Parse(*this, Expect(fits, "Not an int"), text::ParseInt, "int");
}

bool Query::Bool() const {
  const bool fits = value_->Is(Kind::kBoolean) && (value_->Text() == "0" || value_->Text() == "1");
  return Expect(fits, "Not a bool or invalid").Text() == "1";
}

std::string_view Query::String() const { return Expect(value_->IsString(), "Not a string").Text(); }

double Query::Float64() const {
  const bool fits = value_->Is(Kind::kDouble);
  return Parse(*this, Expect(fits, "Not a double"), text::ParseFloat, "double");
}

any::Value Query::Any() const {
  // After an error this gives an empty value, where Int or Bool would give 0 or false.
  switch (cell_.Failed() ? Kind::kAbsent : value_->GetKind()) {
    case Kind::kAbsent:
      return {};
    case Kind::kI4:
    case Kind::kInt:
      return Int();
    case Kind::kBoolean:
      return Bool();
    case Kind::kDouble:
      return Float64();
    case Kind::kStruct:
      SetErr(Error("Unexpected struct"));
      return {};
    case Kind::kArray:
      SetErr(Error("Unexpected array"));
      return {};
    // kDateTime and kBase64 land here too, and String refuses them.
    default:
      return String();
  }
}

const Members& Query::Struct() const {
  return Expect(value_->Is(Kind::kStruct), "Not a struct").Struct();
}

// A struct is asked for two dozen names at most, which does not pay for an index.
const Value* Query::Find(std::string_view name) const {
  const Members& members = Struct();
  // Searched from the back, so {A:1 A:2} gives 2 for A. Map gets the same by overwriting.
  const auto member = std::ranges::find(members.rbegin(), members.rend(), name, &Member::name);
  return member != members.rend() ? &member->value : nullptr;
}

std::map<std::string_view, Query> Query::Map() const {
  std::map<std::string_view, Query> members;
  for (const auto& [name, value] : Struct()) {
    members.insert_or_assign(name, Query(value, cell_));
  }
  return members;
}

Query Query::Key(std::string_view name) const {
  // An absent value has no members, so Key fails on it while TryKey passes the absence on. If
  // Struct has just recorded an error, that one stays the first.
  if (Find(name) == nullptr) {
    SetErr(Errorf("Field not found: {}", name));
  }
  return TryKey(name);
}

Query Query::TryKey(std::string_view name) const {
  const Value* member = Find(name);
  return {member != nullptr ? *member : Nothing(), cell_};
}

const Values& Query::Array() const {
  return Expect(value_->Is(Kind::kArray), "Not an array").Array();
}

Query Query::Idx(size_t index) const {
  const Values& elements = Array();
  if (index < elements.size()) {
    return {elements[index], cell_};
  }
  SetErr(Errorf("Index out of bounds (array length: {}): {}", elements.size(), index));
  return {Nothing(), cell_};
}

std::vector<Query> Query::Slice() const {
  std::vector<Query> elements;
  elements.reserve(Size());
  for (const Value& element : Array()) {
    elements.push_back({element, cell_});
  }
  return elements;
}

std::vector<std::string> Query::Strings() const {
  std::vector<std::string> texts;
  texts.reserve(Size());
  for (const Value& element : Array()) {
    texts.emplace_back(Query(element, cell_).String());
  }
  // One bad element drops the whole list, so that no empty texts stand in for those that failed.
  if (cell_.Failed()) {
    return {};
  }
  return texts;
}

}  // namespace ostrel::ccu::itf::xmlrpc

#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/any/error_cell.h"
#include "lib/any/value.h"
#include "lib/json/decode.h"
#include "lib/result.h"

namespace ostrel::json {

// A place in a JSON document, for reading records with fixed keys. What is null or missing reads as
// the zero value. What has the wrong type does too, and leaves an error that names the place; all
// nodes of a document share its first error. Refers to the literal, which must outlive it.
class Node {
 public:
  explicit Node(const Literal& document)
      : value_(&document.value), keys_sorted_(document.keys_sorted) {}
  explicit Node(Literal&& document) = delete;

  const Result<>& Err() const { return cell_.Outcome(); }

  // The same place with an error of its own, and so do the nodes below it: for an entry that is
  // refused alone.
  Node Alone() const { return {*value_, place_, keys_sorted_, any::ErrorCell()}; }
  void SetErr(Error error) const { cell_.Record(std::move(error)); }

  bool IsNull() const { return value_->IsNull(); }

  std::string String() const;
  bool Bool() const;

  // Takes only a literal without fraction and exponent.
  std::int64_t Int() const;

  // Any value, in the form that Decode gives.
  any::Value Dynamic() const { return ToDynamic(*value_); }

  std::vector<Node> Elements() const;

  // The last member of an object whose key is `name`, without regard to case. Of a document whose
  // keys are sorted, which of two such members came last is not known: that leaves an error.
  Node Field(std::string_view name) const;

  // Whether Field finds a member, null or not.
  bool Has(std::string_view name) const;

  // Leaves an error if the object has a member that none of `names` would find.
  void AllowOnly(std::initializer_list<std::string_view> names) const;

  // The members of an object that serves as a map, by their exact keys.
  std::map<std::string, Node> Members() const;

 private:
  Node(const any::Value& value, std::string place, bool keys_sorted, any::ErrorCell cell);

  std::string PlaceOf(std::string_view name) const;
  const any::Value* Find(std::string_view name) const;

  Node Child(const any::Value& value, std::string_view name) const;

  template <typename T>
  const T& Expect(std::string_view type) const;

  const any::Value* value_;
  std::string place_;
  bool keys_sorted_ = false;
  any::ErrorCell cell_;
};

}  // namespace ostrel::json

#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ccu/itf/xmlrpc/value.h"
#include "lib/any/error_cell.h"
#include "lib/any/value.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::xmlrpc {

// Reads a value piece by piece without a check after each step. All queries derived from one share
// its first error, after which every read gives a zero value. So does a read of an absent value,
// without an error. Queries and the views they return refer to the value. For one thread at a time.
class Query {
 public:
  explicit Query(const Value& value) : value_(&value) {}
  explicit Query(Value&& value) = delete;

  const Result<>& Err() const { return cell_.Outcome(); }
  void SetErr(Error error) const { cell_.Record(std::move(error)); }

  // The value as it is.
  const Value& Unwrap() const { return *value_; }

  // Both are false after an error.
  bool IsEmpty() const { return !cell_.Failed() && value_->IsEmpty(); }
  bool IsNotEmpty() const { return !cell_.Failed() && !value_->IsEmpty(); }

  // These take exactly their own type.
  std::int64_t Int() const;
  bool Bool() const;
  std::string_view String() const;
  double Float64() const;

  // Takes any of those four.
  any::Value Any() const;

  // Of a struct. The last member of a name counts; a missing one is an error for Key, and absent
  // for TryKey.
  std::map<std::string_view, Query> Map() const;
  Query Key(std::string_view name) const;
  Query TryKey(std::string_view name) const;

  // Of an array.
  size_t Size() const { return Array().size(); }
  Query Idx(size_t index) const;
  std::vector<Query> Slice() const;
  std::vector<std::string> Strings() const;

 private:
  Query(const Value& value, any::ErrorCell cell) : value_(&value), cell_(std::move(cell)) {}

  // The value if there is one to read and it `fits`, else an absent one.
  const Value& Expect(bool fits, std::string_view complaint) const;

  const Values& Array() const;
  const Members& Struct() const;
  const Value* Find(std::string_view name) const;

  const Value* value_;
  any::ErrorCell cell_;
};

}  // namespace ostrel::ccu::itf::xmlrpc

#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/any/error_cell.h"
#include "lib/any/value.h"
#include "lib/result.h"

namespace ostrel::any {

class MapQuery;

// Reads a value piece by piece without a check after each step. All queries derived from one share
// its first error, after which every read gives a zero value. So does a read of nothing, without
// an error. A query refers to the value, which must outlive it. For one thread at a time.
class Query {
 public:
  explicit Query(const Value& value) : value_(&value) {}
  explicit Query(Value&& value) = delete;

  const Result<>& Err() const { return cell_.Outcome(); }
  void SetErr(Error error) const { cell_.Record(std::move(error)); }

  // These take exactly their own type.
  std::string String() const;
  bool Bool() const;
  double Float64() const;
  MapQuery Map() const;
  std::vector<Query> Slice() const;

  // Converts any number, a flag, or a text that spells a number.
  double ToFloat64() const;

  // The value as it is.
  const Value& Unwrap() const { return *value_; }

 private:
  friend class MapQuery;

  Query(const Value& value, ErrorCell cell) : value_(&value), cell_(std::move(cell)) {}

  template <typename T>
  const T& Expect(std::string_view type) const;

  const Value* value_;
  ErrorCell cell_;
};

// A Query of a map.
class MapQuery {
 public:
  explicit MapQuery(const Map& map) : map_(&map) {}
  explicit MapQuery(Map&& map) = delete;

  const Result<>& Err() const { return cell_.Outcome(); }

  bool Has(std::string_view name) const;

  // A missing entry is an error for Key, and nothing for TryKey.
  Query Key(std::string_view name) const;
  Query TryKey(std::string_view name) const;

  std::map<std::string, Query> Wrap() const;

 private:
  friend class Query;

  MapQuery(const Map& map, ErrorCell cell) : map_(&map), cell_(std::move(cell)) {}

  const Map* map_;
  ErrorCell cell_;
};

// The conversion of Query::ToFloat64 on its own.
Result<double> ToFloat64(const Value& value);

}  // namespace ostrel::any

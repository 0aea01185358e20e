#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "lib/any/value.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::xmlrpc {

class Value;
struct Member;

using Values = std::vector<Value>;    // An array, or the arguments of a call.
using Members = std::vector<Member>;  // A struct in wire order. Names may repeat.

// The levels of values that a decoder accepts, as every walk over a value recurses.
inline constexpr size_t kMaxDepth = 64;

enum class Kind : std::uint8_t {
  kAbsent,  // Where a value could stand but does not.
  kI4,
  kInt,
  kBoolean,
  kElemString,  // In a "string" element.
  kFlatString,  // Directly in the "value" element.
  kDouble,
  kDateTime,
  kBase64,
  kStruct,
  kArray,
};

// An argument or result of XML-RPC or BIN-RPC. A scalar is kept as its XML-RPC text, unchecked
// until a Query reads it. Immutable, so any number of threads may read it.
class Value {
 public:
  // The empty value, which reads as the empty text and answers a call that has no result.
  Value() = default;

  // A scalar. Without a text it is the empty value, whatever the kind.
  Value(Kind kind, std::string text);

  explicit Value(Values elements);
  explicit Value(Members members);

  static Value Absent();

  Kind GetKind() const { return kind_; }
  bool Is(Kind kind) const { return kind_ == kind; }
  bool IsString() const { return Is(Kind::kFlatString) || Is(Kind::kElemString); }

  // Whether this is the empty value or absent.
  bool IsEmpty() const { return !Is(Kind::kStruct) && !Is(Kind::kArray) && Text().empty(); }

  // Each is empty for a value of another sort.
  const std::string& Text() const;
  const Values& Array() const;
  const Members& Struct() const;

 private:
  Kind kind_ = Kind::kFlatString;
  std::variant<std::string, Values, Members> content_;
};

struct Member {
  std::string name;
  Value value;
};

Value NewBool(bool flag);
Value NewInt(std::int64_t number);

// The number that the text of an integer stands for on either wire, which carries 32 bits.
Result<std::int32_t> ParseI4(std::string_view text);
Value NewFloat64(double number);
Value NewString(std::string_view text);
Value NewStrings(const std::vector<std::string>& texts);

// These accept flags, signed integers, floating-point numbers, texts, and lists and maps of them.
Result<Value> NewValue(const any::Value& value);
Result<Value> NewSlice(const any::List& list);
Result<Value> NewMap(const any::Map& map);

// The form for the log, which "{}" prints too: 1, true, 1.0, "abc", [1 2], {KEY:1}.
std::string ToString(const Value& value);
std::string ToString(const Values& values);

}  // namespace ostrel::ccu::itf::xmlrpc

template <>
struct fmt::formatter<ostrel::ccu::itf::xmlrpc::Value> : formatter<std::string_view> {
  auto format(const auto& value, format_context& context) const {
    return formatter<std::string_view>::format(ToString(value), context);
  }
};

template <>
struct fmt::formatter<ostrel::ccu::itf::xmlrpc::Values>
    : formatter<ostrel::ccu::itf::xmlrpc::Value> {};

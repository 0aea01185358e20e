#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace ostrel::any {

class Value;
struct Field;

using List = std::vector<Value>;
using Map = std::map<std::string, Value, std::less<>>;

// Named values in a fixed order: the form in which a struct is written as a JSON object.
using Record = std::vector<Field>;

// The service's one dynamic value: nothing, a flag, a number, a text or a container of values.
// Copying, comparing and destroying recurse, so whoever builds one from outside data limits its
// depth. Beware of braces: List{List{}} is a copy of the inner list, not a list that holds it.
class Value {
 public:
  using Variant = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double,
                               std::string, List, Map, Record>;

  // NOLINTBEGIN(google-explicit-constructor): a value stands for what it holds.
  Value();
  Value(bool flag);
  Value(int number);
  Value(std::int64_t number);
  Value(std::uint64_t number);
  Value(double number);
  Value(const char* text);
  Value(std::string_view text);
  Value(std::string text);
  Value(const std::vector<std::string>& texts);
  Value(List list);
  Value(Map map);
  Value(Record record);
  Value(const void* pointer) = delete;  // Would become a flag.
  // NOLINTEND(google-explicit-constructor)

  // Out of line, as the variant's own are costly to compile.
  Value(const Value& other);
  Value(Value&& other) noexcept;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value();

  bool IsNull() const { return Is<std::monostate>(); }

  template <typename T>
  bool Is() const {
    return std::holds_alternative<T>(variant_);
  }

  // The content, or null if it is not of exactly this type.
  template <typename T>
  const T* As() const {
    return std::get_if<T>(&variant_);
  }

  template <typename T>
  T* As() {
    return std::get_if<T>(&variant_);
  }

  template <typename Visitor>
  decltype(auto) Visit(Visitor&& visitor) const {
    return std::visit(std::forward<Visitor>(visitor), variant_);
  }

  // Same type and equal content: the integer 1 is not the floating-point 1.
  bool operator==(const Value& other) const;

 private:
  Variant variant_;
};

struct Field {
  std::string name;
  Value value;

  bool operator==(const Field&) const = default;
};

// The default text form, which "{}" prints too: <nil>, true, 1.5, abc, [1 abc], map[k:1].
std::string ToString(const Value& value);

// The same with texts in quotes and commas between elements, so that the types show.
std::string ToSource(const Value& value);

// "<nil>", "bool", "int", "uint64", "float64", "string", "list", "map" or "record".
std::string_view TypeName(const Value& value);

// Roughly the memory that it takes, in bytes.
size_t Footprint(const Value& value);

// Writes ToSource(value).
std::ostream& operator<<(std::ostream& out, const Value& value);

}  // namespace ostrel::any

template <>
struct fmt::formatter<ostrel::any::Value> : formatter<std::string_view> {
  auto format(const ostrel::any::Value& value, format_context& context) const {
    return formatter<std::string_view>::format(ToString(value), context);
  }
};

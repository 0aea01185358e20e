#include "lib/any/value.h"

#include <ostream>

#include "lib/overloaded.h"
#include "lib/text/number.h"
#include "lib/text/unicode.h"

namespace ostrel::any {
namespace {

// Appends the text forms of values to a text.
class Printer {
 public:
  Printer(std::string& out, bool source) : out_(out), source_(source) {}

  void operator()(std::monostate /*nothing*/) const { out_ += "<nil>"; }
  void operator()(std::integral auto number) const { out_ += fmt::to_string(number); }
  void operator()(double number) const { out_ += text::FormatFloat(number); }
  void operator()(const std::string& text) const { out_ += source_ ? text::Quote(text) : text; }
  void operator()(const List& list) const { Elements("[", list, "]"); }
  void operator()(const Map& map) const { Elements("map[", map, "]"); }
  void operator()(const Record& record) const { Elements("{", record, "}"); }

 private:
  void Elements(std::string_view open, const auto& elements, std::string_view close) const {
    out_ += open;
    std::string_view separator;
    for (const auto& element : elements) {
      out_ += std::exchange(separator, source_ ? ", " : " ");
      Element(element);
    }
    out_ += close;
  }

  void Element(const Value& value) const { value.Visit(*this); }

  void Element(const auto& member) const {
    const auto& [name, value] = member;
    (*this)(name);
    out_ += ':';
    Element(value);
  }

  std::string& out_;
  bool source_;
};

std::string Print(const Value& value, bool source) {
  std::string out;
  value.Visit(Printer(out, source));
  return out;
}

size_t MembersFootprint(const auto& members) {
  size_t bytes = 0;
  for (const auto& [name, value] : members) {
    bytes += sizeof(std::string) + name.size() + Footprint(value);
  }
  return bytes;
}

}  // namespace

Value::Value() = default;
Value::Value(bool flag) : variant_(flag) {}
Value::Value(int number) : variant_(std::int64_t{number}) {}
Value::Value(std::int64_t number) : variant_(number) {}
Value::Value(std::uint64_t number) : variant_(number) {}
Value::Value(double number) : variant_(number) {}
Value::Value(const char* text) : variant_(std::string(text)) {}
Value::Value(std::string_view text) : variant_(std::string(text)) {}
Value::Value(std::string text) : variant_(std::move(text)) {}
Value::Value(const std::vector<std::string>& texts) : variant_(List(texts.begin(), texts.end())) {}
Value::Value(List list) : variant_(std::move(list)) {}
Value::Value(Map map) : variant_(std::move(map)) {}
Value::Value(Record record) : variant_(std::move(record)) {}
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value::~Value() = default;

// Both assignments go through a temporary, so that a value may be assigned a part of itself.
Value& Value::operator=(const Value& other) {
  variant_ = Variant(other.variant_);
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  variant_ = Variant(std::move(other.variant_));
  return *this;
}

bool Value::operator==(const Value& other) const { return variant_ == other.variant_; }

std::string ToString(const Value& value) { return Print(value, false); }

std::string ToSource(const Value& value) { return Print(value, true); }

std::string_view TypeName(const Value& value) {
  return value.Visit(Overloaded{
      [](std::monostate) { return "<nil>"; },
      [](bool) { return "bool"; },
      [](std::int64_t) { return "int"; },
      [](std::uint64_t) { return "uint64"; },
      [](double) { return "float64"; },
      [](const std::string&) { return "string"; },
      [](const List&) { return "list"; },
      [](const Map&) { return "map"; },
      [](const Record&) { return "record"; },
  });
}

size_t Footprint(const Value& value) {
  const Overloaded content{
      [](const std::string& text) { return text.size(); },
      [](const List& list) {
        size_t bytes = 0;
        for (const Value& element : list) {
          bytes += Footprint(element);
        }
        return bytes;
      },
      [](const Map& map) { return MembersFootprint(map); },
      [](const Record& record) { return MembersFootprint(record); },
      [](const auto& /*scalar*/) { return size_t{0}; },
  };
  return sizeof(Value) + value.Visit(content);
}

std::ostream& operator<<(std::ostream& out, const Value& value) { return out << ToSource(value); }

}  // namespace ostrel::any

#include "lib/any/query.h"

#include <optional>

#include "lib/overloaded.h"
#include "lib/text/number.h"

namespace ostrel::any {
namespace {

template <typename T>
const T& Zero() {
  static const T zero{};
  return zero;
}

}  // namespace

template <typename T>
const T& Query::Expect(std::string_view type) const {
  if (cell_.Failed() || value_->IsNull()) {
    return Zero<T>();
  }
  if (const auto* content = value_->As<T>()) {
    return *content;
  }
  SetErr(Errorf("not a {}", type));
  return Zero<T>();
}

std::string Query::String() const { return Expect<std::string>("string"); }

bool Query::Bool() const { return Expect<bool>("bool"); }

double Query::Float64() const { return Expect<double>("float64"); }

MapQuery Query::Map() const { return {Expect<any::Map>("map"), cell_}; }

std::vector<Query> Query::Slice() const {
  std::vector<Query> elements;
  for (const Value& element : Expect<List>("slice")) {
    elements.push_back({element, cell_});
  }
  return elements;
}

double Query::ToFloat64() const {
  const auto number = any::ToFloat64(*value_);
  if (!number) {
    SetErr(number.error());
  }
  return cell_.Failed() ? 0 : *number;
}

bool MapQuery::Has(std::string_view name) const { return !cell_.Failed() && map_->contains(name); }

Query MapQuery::Key(std::string_view name) const {
  if (!Has(name)) {
    cell_.Record(Errorf("field not found: {}", name));
  }
  return TryKey(name);
}

Query MapQuery::TryKey(std::string_view name) const {
  return {Has(name) ? map_->find(name)->second : Zero<Value>(), cell_};
}

std::map<std::string, Query> MapQuery::Wrap() const {
  std::map<std::string, Query> entries;
  for (const auto& [name, value] : cell_.Failed() ? Zero<Map>() : *map_) {
    entries.emplace(name, Query(value, cell_));
  }
  return entries;
}

Result<double> ToFloat64(const Value& value) {
  using Number = std::optional<double>;
  const Number converted = value.Visit(Overloaded{
      [](std::monostate) { return Number(0); },
      [](const std::string& text) {
        const auto number = text::ParseFloat(text);
        return number ? Number(*number) : Number();
      },
      []<typename T>(const T& content) {
        if constexpr (std::is_arithmetic_v<T>) {
          return Number(static_cast<double>(content));
        } else {
          return Number();
        }
      },
  });
  if (!converted) {
    return Errorf("unable to cast {} of type {} to float64", ToSource(value), TypeName(value));
  }
  return *converted;
}

}  // namespace ostrel::any

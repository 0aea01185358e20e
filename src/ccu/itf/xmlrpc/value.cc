/*
 * Builds values, converts them from any::Value and prints them for the log. A kind and a variant
 * make up a value, and each accessor gives empty content when the variant holds something else, so
 * callers may ask for text, array and struct alike without a check. Conversion and printing follow
 * nested lists and maps by recursion.
 */
#include "ccu/itf/xmlrpc/value.h"

#include <utility>

#include "lib/overloaded.h"
#include "lib/text/number.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf::xmlrpc {
namespace {

template <typename T>
const T& ContentOrEmpty(const auto& variant) {
  // Shared by all values, so that a reference to it can be returned.
  static const T empty;
  const T* content = std::get_if<T>(&variant);
  return content != nullptr ? *content : empty;
}

std::string ToString(const Members& members) {
  std::string out;
  // Each member adds at least a colon, so the output is empty only before the first one, and no
  // space leads: A:1 B:2.
  for (const auto& [name, value] : members) {
    out += fmt::format("{}{}:{}", out.empty() ? "" : " ", name, value);
  }
  return out;
}

}  // namespace

// kind_ is declared before content_ and so initialized first, which is why the text can be tested
// before it is moved away.
Value::Value(Kind kind, std::string text)
    : kind_(text.empty() ? Kind::kFlatString : kind), content_(std::move(text)) {}

Value::Value(Values elements) : kind_(Kind::kArray), content_(std::move(elements)) {}

Value::Value(Members members) : kind_(Kind::kStruct), content_(std::move(members)) {}

Value Value::Absent() {
  Value value;
  // The content stays an empty text, so only the kind tells this from the empty value.
  value.kind_ = Kind::kAbsent;
  return value;
}

const std::string& Value::Text() const { return ContentOrEmpty<std::string>(content_); }

const Values& Value::Array() const { return ContentOrEmpty<Values>(content_); }

const Members& Value::Struct() const { return ContentOrEmpty<Members>(content_); }

Value NewBool(bool flag) { return {Kind::kBoolean, flag ? "1" : "0"}; }

// Takes all 64 bits; 2147483648 is refused only when the encoder writes it.
Value NewInt(std::int64_t number) { return {Kind::kI4, fmt::to_string(number)}; }

Result<std::int32_t> ParseI4(std::string_view text) {
  const auto number = text::ParseInt(text);
  // 2147483647 passes and 2147483648 does not.
  if (!number || !std::in_range<std::int32_t>(*number)) {
    return Errorf("Invalid integer value: {}", text);
  }
  return static_cast<std::int32_t>(*number);
}

Value NewFloat64(double number) { return {Kind::kDouble, text::FormatFixed(number)}; }

Value NewString(std::string_view text) { return {Kind::kFlatString, std::string(text)}; }

Value NewStrings(const std::vector<std::string>& texts) {
  Values elements;
  elements.reserve(texts.size());
  for (const std::string& text : texts) {
    elements.push_back(NewString(text));
  }
  return Value(std::move(elements));
}

Result<Value> NewValue(const any::Value& value) {
  return value.Visit(Overloaded{
      [](bool flag) -> Result<Value> { return NewBool(flag); },
      [](std::int64_t number) -> Result<Value> { return NewInt(number); },
      [](double number) -> Result<Value> { return NewFloat64(number); },
      [](const std::string& text) -> Result<Value> { return NewString(text); },
      [](const any::List& list) { return NewSlice(list); },
      [](const any::Map& map) { return NewMap(map); },
      [&](const auto& /*other*/) -> Result<Value> {
        // Other types match this lambda exactly, so they are refused rather than converted to a
        // number or flag.
        return Errorf("Conversion of type {} with value {} is not supported", any::TypeName(value),
                      value);
      },
  });
}

Result<Value> NewSlice(const any::List& list) {
  Values elements;
  for (const any::Value& element : list) {
    // The first element that fails ends the conversion, at any depth, and drops what was built.
    ASSIGN_OR_RETURN(elements.emplace_back(), NewValue(element));
  }
  return Value(std::move(elements));
}

Result<Value> NewMap(const any::Map& map) {
  Members members;
  for (const auto& [name, entry] : map) {
    ASSIGN_OR_RETURN(Value value, NewValue(entry));
    members.push_back({name, std::move(value)});
  }
  return Value(std::move(members));
}

std::string ToString(const Value& value) {
  const std::string& text = value.Text();
  switch (value.GetKind()) {
    case Kind::kAbsent:
      return "<nil>";
    case Kind::kI4:
    case Kind::kInt:
      return text;
    case Kind::kBoolean:
      // A boolean is unchecked until read, so a text such as 2 prints as it came.
      return text == "0" || text == "1" ? fmt::to_string(text == "1") : text;
    case Kind::kDouble:
      // Tells a double of 1 from an integer: 1.0 against 1.
      return text::Contains(text, ".") ? text : text + ".0";
    case Kind::kDateTime:
      return text + "(time)";
    case Kind::kBase64:
      return text + "(base64)";
    case Kind::kArray:
      return "[" + ToString(value.Array()) + "]";
    case Kind::kStruct:
      return "{" + ToString(value.Struct()) + "}";
    case Kind::kElemString:
    case Kind::kFlatString:
      break;
  }
  return text::Quote(text);
}

std::string ToString(const Values& values) {
  std::string out;
  for (const Value& value : values) {
    out.append(out.empty() ? "" : " ").append(ToString(value));
  }
  return out;
}

}  // namespace ostrel::ccu::itf::xmlrpc

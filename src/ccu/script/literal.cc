/*
 * Converts typed values to script literals and reply texts back to values. Both directions look
 * the type up in one table, so they support the same types and fail alike on others. A value on
 * its way out must already have the exact type and range, while a text on its way in is judged by
 * the parser of its kind.
 */
#include "ccu/script/literal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "lib/text/number.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::script {
namespace {

// Compares whole words, so "BOOL" is found in "BOOL/ALARM/ACTION", but "BOO" is not.
bool IsOneOf(std::string_view word, std::string_view words, std::string_view separator) {
  return std::ranges::count(text::Split(words, separator), word) > 0;
}

// ReGaHss's integers have 32 bits.
bool Fits(std::int64_t number) { return std::in_range<std::int32_t>(number); }

std::optional<any::Value> ParseFlag(std::string_view text) {
  if (IsOneOf(text, "1 t T true TRUE True", " ")) {
    return true;
  }
  return IsOneOf(text, "0 f F false FALSE False", " ") ? std::optional(false) : std::nullopt;
}

// 2147483648 parses as 64 bits, but is refused here as one too large.
std::optional<any::Value> ParseInteger(std::string_view text) {
  const Result<std::int64_t> number = text::ParseInt(text);
  return number && Fits(*number) ? std::optional(*number) : std::nullopt;
}

// Lets "nan" and "inf" through. ReadValues turns them into an error of the object.
std::optional<any::Value> ParseReal(std::string_view text) {
  const Result<double> number = text::ParseFloat(text);
  return number ? std::optional(*number) : std::nullopt;
}

std::optional<any::Value> ParseText(std::string_view text) { return text; }

// The types whose values are of one kind.
struct Kind {
  // Also names the kind in error messages.
  std::string_view types;
  // Stands for an empty text, and shows ValueLiteral which type a value must have.
  any::Value zero;
  std::optional<any::Value> (*parse)(std::string_view text);
};

// The result points into a static table, so it stays valid.
Result<const Kind*> KindOf(std::string_view type) {
  static const std::array<Kind, 4> kinds = {{
      {"BOOL/ALARM/ACTION", false, ParseFlag},
      {"INTEGER/ENUM", 0, ParseInteger},
      {"FLOAT", 0.0, ParseReal},
      {"STRING", "", ParseText},
  }};
  for (const Kind& kind : kinds) {
    if (IsOneOf(type, kind.types, "/")) {
      return &kind;
    }
  }
  return Errorf("Unsupported type: {}", type);
}

Error InvalidValue(const Kind& kind, const any::Value& value) {
  return Errorf("Invalid {} value: {}", kind.types, value);
}

}  // namespace

Result<std::string> TextLiteral(std::string_view text) {
  // ReGaHss would take any other escape for plain text.
  constexpr std::string_view kEscaped = "\\\"\n\r\t";
  // Each letter has the place of its character in kEscaped: a line break is found at 2 and becomes
  // a backslash and "n".
  constexpr std::string_view kLetters = "\\\"nrt";
  std::string literal = "\"";
  for (const char c : text) {
    if (c == '\0') {
      return Errorf("Invalid character NUL in text: {}", text::Quote(text));
    }
    if (const size_t at = kEscaped.find(c); at != std::string_view::npos) {
      literal += {'\\', kLetters[at]};
    } else {
      literal += c;
    }
  }
  return literal + '"';
}

Result<> CheckID(std::string_view id) {
  if (std::ranges::any_of(id, [](char c) { return c == '\t' || c == '\0'; })) {
    return Errorf("Invalid object ID: {}", text::Quote(id));
  }
  return {};
}

Result<std::string> ValueLiteral(std::string_view type, const any::Value& value) {
  ASSIGN_OR_RETURN(const Kind* kind, KindOf(type));
  if (any::TypeName(value) != any::TypeName(kind->zero)) {
    return Errorf("Invalid type for {}: {}", kind->types, any::ToSource(value));
  }
  if (const auto* text = value.As<std::string>()) {
    return TextLiteral(*text);
  }
  const auto* real = value.As<double>();
  const auto* integer = value.As<std::int64_t>();
  if ((real != nullptr && !std::isfinite(*real)) || (integer != nullptr && !Fits(*integer))) {
    return InvalidValue(*kind, value);
  }
  // Six decimals and no exponent: 1e21 is written with all its 22 digits, and 1e-7 becomes
  // 0.000000.
  return real != nullptr ? fmt::format("{:.6f}", *real) : any::ToString(value);
}

Result<any::Value> ParseValue(std::string_view type, std::string_view text) {
  ASSIGN_OR_RETURN(const Kind* kind, KindOf(type));
  // The parsers do not see an empty text, which the ones for flags and numbers would refuse.
  std::optional<any::Value> value = text.empty() ? kind->zero : kind->parse(text);
  if (!value) {
    return InvalidValue(*kind, text);
  }
  return std::move(*value);
}

}  // namespace ostrel::ccu::script

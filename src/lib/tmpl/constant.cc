/*
 * Turns the spelling of a constant into a value. Parse picks the form by the first character:
 * quoted tokens lose their quotes and are read one Unit at a time, and the rest are read as
 * numbers. Each step gives nullopt for a malformed token, which ParseConstant turns into one error
 * that quotes the token. The token must not be empty.
 */
#include "lib/tmpl/constant.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "lib/text/number.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::tmpl {
namespace {

constexpr size_t kNone = std::string_view::npos;

// All digits must be used up, so "12x" is refused, as are an empty string and a number that
// overflows Integer.
template <typename Integer>
std::optional<Integer> ParseDigits(std::string_view digits, int base) {
  Integer number = 0;
  const auto [end, error] = std::from_chars(digits.begin(), digits.end(), number, base);
  return error == std::errc() && end == digits.end() ? std::optional(number) : std::nullopt;
}

// One character between quotes.
struct Unit {
  char32_t code;
  bool is_byte = false;  // Stands in a text as it is, not in UTF-8.
};

std::optional<Unit> TakeNumericEscape(std::string_view& text, size_t digits, int base) {
  const auto code = ParseDigits<std::uint32_t>(text.substr(0, digits), base);
  // substr clamps at the end of the text, so \x4 would still parse as 4; the size check refuses
  // it.
  if (!code || text.size() < digits) {
    return std::nullopt;
  }
  text.remove_prefix(digits);
  // Two hexadecimal or three octal digits give a raw byte, so \377 is 255 and \400 is refused.
  // Four or eight digits give a code point, which must not be a surrogate.
  const bool is_byte = digits < 4;
  const bool valid =
      is_byte ? *code <= 0xFF : *code < 0xD800 || (*code > 0xDFFF && *code <= 0x10FFFF);
  return valid ? std::optional(Unit{*code, is_byte}) : std::nullopt;
}

// The scanner has seen to it that something follows a backslash.
std::optional<Unit> TakeUnit(std::string_view& text, char quote) {
  if (const char32_t code = text::TakeCharacter(text).code; code != U'\\') {
    return Unit{code};
  }
  const char letter = text.front();
  // The letter is itself the first octal digit, so it must stay in the text here, whereas the
  // other escapes drop it.
  if (letter >= '0' && letter <= '7') {
    return TakeNumericEscape(text, 3, 8);
  }
  text.remove_prefix(1);
  if (const size_t at = std::string_view("xuU").find(letter); at != kNone) {
    // The position in "xuU" gives the number of digits: 2, 4 or 8.
    return TakeNumericEscape(text, size_t{2} << at, 16);
  }
  if (const size_t at = std::string_view("abfnrtv\\").find(letter); at != kNone) {
    return Unit{U"\a\b\f\n\r\t\v\\"[at]};
  }
  // Only the enclosing quote can be escaped, so \' is refused in double quotes.
  return letter == quote ? std::optional(Unit{static_cast<char32_t>(quote)}) : std::nullopt;
}

std::optional<any::Value> ParseText(std::string_view content) {
  std::string out;
  while (!content.empty()) {
    const std::optional<Unit> unit = TakeUnit(content, '"');
    if (!unit) {
      return std::nullopt;
    }
    if (unit->is_byte) {
      out += static_cast<char>(unit->code);
    } else {
      text::AppendCharacter(out, unit->code);
    }
  }
  return out;
}

std::optional<any::Value> ParseCharacter(std::string_view content) {
  const std::optional<Unit> unit = content.empty() ? std::nullopt : TakeUnit(content, '\'');
  // Exactly one unit must fill the quotes: 'a' gives 97, while 'ab' and '' are refused.
  if (!unit || !content.empty()) {
    return std::nullopt;
  }
  return std::int64_t{unit->code};
}

// Whether each underscore stands before a digit, and behind a digit or the prefix of a base.
bool UnderscoresSeparateDigits(std::string_view number, bool hex) {
  const std::string_view digits = hex ? "0123456789abcdef" : "0123456789";
  for (size_t at = number.find('_'); at != kNone; at = number.find('_', at + 1)) {
    // The first two tests keep the neighbours in range. 0x_1F passes, while 1__0 fails because an
    // underscore follows the first one.
    if (at == 0 || at + 1 == number.size() || digits.find(number[at + 1]) == kNone ||
        (digits.find(number[at - 1]) == kNone &&
         !text::Contains("box", number.substr(at - 1, 1)))) {
      return false;
    }
  }
  return true;
}

std::optional<any::Value> ParseInteger(std::string_view sign, std::string_view digits) {
  // A bare 0 also counts as octal, with the same value, while 09 is refused.
  int base = digits.starts_with('0') ? 8 : 10;
  for (const auto& [prefix, its_base] : {std::pair("0x", 16), {"0o", 8}, {"0b", 2}}) {
    if (digits.starts_with(prefix)) {
      base = its_base;
      digits.remove_prefix(2);
      break;
    }
  }
  // The sign is joined on before parsing, because the magnitude of the smallest int64 does not fit
  // on its own.
  return ParseDigits<std::int64_t>(fmt::format("{}{}", sign, digits), base);
}

std::optional<any::Value> ParseNumber(std::string_view token) {
  const std::string_view sign = token.starts_with('-') ? "-" : "";
  std::string magnitude = text::ToLower(text::TrimPrefix(token, sign.empty() ? "+" : "-"));
  const bool hex = magnitude.starts_with("0x");
  if (!UnderscoresSeparateDigits(magnitude, hex)) {
    return std::nullopt;
  }
  std::erase(magnitude, '_');
  // In hexadecimal, e is a digit, so 0x1e is the integer 30, while 1e3 is a floating-point number.
  if (magnitude.find_first_of(hex ? ".p" : ".e") == kNone) {
    return ParseInteger(sign, magnitude);
  }
  const Result<double> number = text::ParseFloat(fmt::format("{}{}", sign, magnitude));
  return number ? std::optional(*number) : std::nullopt;
}

std::optional<any::Value> Parse(std::string_view token) {
  const auto content = [&] { return token.substr(1, token.size() - 2); };
  switch (token.front()) {
    case '`':
      return text::ReplaceAll(content(), "\r", "");
    case '"':
      return ParseText(content());
    case '\'':
      return ParseCharacter(content());
    default:
      return ParseNumber(token);
  }
}

}  // namespace

Result<any::Value> ParseConstant(std::string_view token) {
  if (std::optional<any::Value> value = Parse(token)) {
    return std::move(*value);
  }
  return Errorf("invalid constant {}", token);
}

}  // namespace ostrel::tmpl

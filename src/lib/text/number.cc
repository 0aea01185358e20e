/*
 * Converts numbers to and from text on top of from_chars, strtod and to_chars. Parsing checks the
 * syntax of the whole text first and judges the range afterwards, so that each failure gets the
 * fitting message with the input quoted. Formatting rests on FormatScientific: FormatFixed moves
 * the point within its digits, and FormatFloat chooses between the two by magnitude.
 */
#include "lib/text/number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::text {
namespace {

Error SyntaxError(std::string_view text) {
  return Errorf("parsing {}: invalid syntax", Quote(text));
}

Error RangeError(std::string_view text) {
  return Errorf("parsing {}: value out of range", Quote(text));
}

std::string_view WithoutSign(std::string_view text) {
  return text.starts_with('+') || text.starts_with('-') ? text.substr(1) : text;
}

bool StartsWithOneOf(std::string_view text, std::string_view characters) {
  return text.find_first_of(characters) == 0;
}

// Whether `text`, which has no sign, is a number in decimal or hexadecimal notation.
bool IsNumeral(std::string_view text) {
  const bool hex = EqualFoldASCII(text.substr(0, 2), "0x");
  const std::string_view digits = hex ? text.substr(2) : text;
  // The first character is checked because from_chars would itself accept a second minus sign, as
  // in "--1", and words such as "inf". A hexadecimal number needs its "p" exponent, so "0x1" is
  // refused.
  if (!StartsWithOneOf(digits, hex ? "0123456789.abcdefABCDEF" : "0123456789.") ||
      (hex && digits.find_first_of("pP") == std::string_view::npos)) {
    return false;
  }
  double number = 0;
  const auto format = hex ? std::chars_format::hex : std::chars_format::general;
  // Only the end is compared. For "1e" from_chars stops behind the 1, which fails, whereas "1e999"
  // is consumed whole and left to the range check in ParseFloat.
  return std::from_chars(digits.begin(), digits.end(), number, format).ptr == digits.end();
}

}  // namespace

Result<std::int64_t> ParseInt(std::string_view text) {
  // from_chars knows no plus sign. Removing it turns "+-1" into "-1", which would parse, so the
  // check below looks for a digit right behind the first sign.
  const std::string_view digits = TrimPrefix(text, "+");
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.begin(), digits.end(), number);
  if (!StartsWithOneOf(WithoutSign(text), "0123456789") || end != digits.end()) {
    return SyntaxError(text);
  }
  if (error != std::errc()) {
    return RangeError(text);
  }
  return number;
}

Result<double> ParseFloat(std::string_view text) {
  const std::string_view magnitude = WithoutSign(text);
  const bool word = EqualFoldASCII(magnitude, "inf") || EqualFoldASCII(magnitude, "infinity") ||
                    EqualFoldASCII(text, "nan");
  if (!word && !IsNumeral(magnitude)) {
    return SyntaxError(text);
  }
  // Unlike from_chars, strtod tells overflow from underflow. The program stays in the C locale.
  const double number = std::strtod(std::string(text).c_str(), nullptr);
  // Infinity is legitimate for the words but means overflow for a numeral.
  if (!word && std::isinf(number)) {
    return RangeError(text);
  }
  return number;
}

std::string FormatFloat(double number) {
  const double magnitude = std::abs(number);
  return magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e6) ? FormatFixed(number)
                                                                  : FormatScientific(number);
}

std::string FormatFixed(double number) {
  // The fixed form of to_chars would spell out the exact binary value of a large number instead of
  // padding its shortest digits with zeros.
  std::string scientific = FormatScientific(number);
  // "NaN" and the infinities have no exponent to take apart.
  if (!std::isfinite(number)) {
    return scientific;
  }
  const CutText parts = Cut(WithoutSign(scientific), "e");
  const std::int64_t exponent = *ParseInt(parts.after);
  std::string digits = ReplaceAll(parts.before, ".", "");
  if (exponent < 0) {
    // For 1.2e-05 the digits "12" get five zeros in front, "0000012", and then the point:
    // "0.000012".
    digits.insert(0, static_cast<size_t>(-exponent), '0').insert(1, ".");
  } else if (const auto whole = static_cast<size_t>(exponent + 1); whole < digits.size()) {
    // For 2.15e+01 `whole` is 2, so "215" becomes "21.5". For 1e+23 it is 24, and the branch below
    // pads "1" to 24 digits.
    digits.insert(whole, ".");
  } else {
    digits.resize(whole, '0');
  }
  // The sign bit, unlike a comparison with zero, keeps the minus of -0.0.
  return std::signbit(number) ? "-" + digits : digits;
}

std::string FormatScientific(double number) {
  if (std::isnan(number)) {
    return "NaN";
  }
  if (std::isinf(number)) {
    return number > 0 ? "+Inf" : "-Inf";
  }
  std::array<char, 32> buffer{};
  return {buffer.begin(),
          std::to_chars(buffer.begin(), buffer.end(), number, std::chars_format::scientific).ptr};
}

std::optional<std::int64_t> TruncateToInt(double number) {
  // The upper bound is exclusive because 2^63 is a double but one more than the largest int64. NaN
  // fails both comparisons.
  if (number >= -0x1p63 && number < 0x1p63) {
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

}  // namespace ostrel::text

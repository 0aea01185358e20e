/*
 * Turns integers and doubles into text for one printf directive, or gives nothing if the verb does
 * not fit. Integers are split into a sign and an unsigned magnitude and go to Integer, or go to
 * Character as a code. Doubles get their digits from Magnitude, then the point, upper case, zeros
 * and sign in that order. Zeros are inserted behind the sign, so the final padding uses blanks.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "lib/text/number.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"
#include "lib/tmpl/verb.h"

namespace ostrel::tmpl {
namespace {

constexpr size_t kDefaultPrecision = 6;
constexpr size_t kMaxExactDigits = 800;  // Beyond these, every double has only zeros.

std::string_view Sign(const Directive& directive, bool negative) {
  if (negative) {
    return "-";
  }
  if (directive.plus) {
    return "+";
  }
  return directive.space ? " " : "";
}

std::string WithLeadingZeros(std::string digits, size_t count) {
  // Taking the minimum first keeps the unsigned difference from wrapping when there are more
  // digits than asked for.
  digits.insert(0, count - std::min(count, digits.size()), '0');
  return digits;
}

// How many characters the zero flag asks for behind `sign`.
size_t ZeroPaddedSize(const Directive& directive, std::string_view sign) {
  // `%05d` of -4 leaves 5 - 1 = 4 places, which gives "0004" and then "-0004". A prefix is not
  // counted, so `%#06x` of 255 is "0x0000ff".
  return directive.PadsWithZeros() ? directive.width - std::min(directive.width, sign.size()) : 0;
}

std::string Digits(const Directive& directive, std::uint64_t number) {
  if (directive.VerbIn("vd")) {
    return fmt::to_string(number);
  }
  // The other verbs are also fmt's names for the bases, so x builds the format "{:x}"; O has no
  // such name and borrows o.
  const std::string_view base = directive.verb == "O" ? "o" : directive.verb;
  return fmt::format(fmt::runtime(fmt::format("{{:{}}}", base)), number);
}

std::string Integer(const Directive& directive, bool negative, std::uint64_t magnitude) {
  // With a precision of zero, the number 0 has no digits at all, just the blanks of the width.
  if (directive.precision == size_t{0} && magnitude == 0) {
    return directive.PadWithBlanks("");
  }
  const std::string_view sign = Sign(directive, negative);
  // A precision displaces the zero flag: `%6.3d` of -8 makes "-008", and blanks fill the rest.
  const std::string digits = WithLeadingZeros(
      Digits(directive, magnitude), directive.precision.value_or(ZeroPaddedSize(directive, sign)));
  std::string prefix = directive.verb == "O" ? "0o" : "";
  if (directive.sharp && directive.VerbIn("bxX")) {
    prefix = fmt::format("0{}", directive.verb);
  } else if (directive.sharp && directive.VerbIn("oO") && !digits.starts_with('0')) {
    prefix += '0';
  }
  return directive.PadWithBlanks(fmt::format("{}{}{}", sign, prefix, digits));
}

std::string Character(const Directive& directive, std::uint64_t number) {
  constexpr std::uint64_t kBeyondUnicode = 0x110000;
  // Clamping comes before the cast, which could otherwise drop high bits and land on a real
  // character. -1 arrives as 2^64 - 1, becomes 0x110000 and is shown as U+FFFD.
  const auto code = static_cast<char32_t>(std::min(number, kBeyondUnicode));
  std::string character;
  text::AppendCharacter(character, code);
  if (directive.verb != "U") {
    return directive.Pad(directive.verb == "q" ? QuoteText(directive, character, '\'') : character);
  }
  const std::string name =
      "U+" + WithLeadingZeros(fmt::format("{:04X}", number), directive.precision.value_or(0));
  return directive.PadWithBlanks(
      directive.sharp && text::IsPrintable(code) ? fmt::format("{} '{}'", name, character) : name);
}

std::string ToChars(double number, std::chars_format format, std::optional<size_t> precision) {
  // The largest double has 309 digits before the point, so 800 places beyond the precision leave
  // ample room.
  std::string out(precision.value_or(0) + kMaxExactDigits, '\0');
  char* const last = out.data() + out.size();
  const std::to_chars_result result =
      precision ? std::to_chars(out.data(), last, number, format, static_cast<int>(*precision))
                : std::to_chars(out.data(), last, number, format);
  out.resize(static_cast<size_t>(result.ptr - out.data()));
  return out;
}

// 0x1.8p+01 for 3.
std::string HexadecimalFloat(double magnitude, std::optional<size_t> precision) {
  // Scaling by the exponent brings the number to at least 1 and below 2, very small ones too. Zero
  // has no such exponent and needs its own case.
  int exponent = magnitude == 0 ? 0 : std::ilogb(magnitude);
  std::string digits =
      ToChars(std::scalbn(magnitude, -exponent), std::chars_format::hex, precision);
  digits.erase(digits.find('p'));
  // `%.0X` of 1.9 rounds to 2 times 2^0, which is rewritten as 1 times 2^1 and ends as 0X1P+01.
  if (digits.starts_with('2')) {  // By rounding.
    digits.front() = '1';
    ++exponent;
  }
  return fmt::format("0x{}p{:+03}", digits, exponent);
}

// 4503599627370496p-52 for 1.
std::string BinaryFloat(double magnitude) {
  constexpr int kFractionBits = 52;
  // The scaled number is a whole one: 1 becomes 2^52 with the exponent -52. The lower bound of
  // -1022 keeps zero and subnormal numbers at the exponent -1074.
  const int exponent = std::max(std::ilogb(magnitude), -1022) - kFractionBits;
  return fmt::format("{:.0f}p{:+}", std::scalbn(magnitude, -exponent), exponent);
}

// A finite number without its sign, in lower case.
std::string Magnitude(const Directive& directive, double magnitude) {
  if (directive.verb == "b") {
    return BinaryFloat(magnitude);
  }
  if (directive.VerbIn("xX")) {
    return HexadecimalFloat(magnitude, directive.precision);
  }
  if (directive.VerbIn("eEfF")) {
    return ToChars(
        magnitude,
        directive.VerbIn("eE") ? std::chars_format::scientific : std::chars_format::fixed,
        directive.precision.value_or(kDefaultPrecision));
  }
  return directive.precision ? ToChars(magnitude, std::chars_format::general,
                                       std::min(*directive.precision, kMaxExactDigits))
                             : text::FormatFloat(magnitude);
}

// What the sharp flag asks for: always a point, and for some verbs the trailing zeros.
std::string WithPoint(const Directive& directive, std::string_view number) {
  // In hexadecimal digits e is a digit, so there the exponent is found by its p.
  std::string digits(number.substr(0, number.find(directive.VerbIn("xX") ? 'p' : 'e')));
  const std::string_view exponent = number.substr(digits.size());
  const std::string bare = text::ReplaceAll(digits, ".", "");
  // Leading zeros do not count, but a plain 0 counts as one digit. `%#g` of 1.5 has 2 of the 6
  // wanted digits, so four zeros make it 1.50000.
  const size_t significant = bare.size() - std::min(bare.find_first_not_of('0'), bare.size() - 1);
  const size_t wanted =
      directive.VerbIn("vgGx") ? directive.precision.value_or(kDefaultPrecision) : 0;
  digits += bare.size() == digits.size() ? "." : "";
  digits.append(wanted - std::min(wanted, significant), '0');
  return digits.append(exponent);
}

}  // namespace

std::optional<std::string> ApplyVerb(const Directive& directive, std::int64_t number) {
  const auto bits = static_cast<std::uint64_t>(number);
  if (number < 0 && directive.VerbIn("vdboOxX")) {
    // Negating the unsigned bits is defined even for the lowest number, whose magnitude of 2^63
    // does not fit a signed one.
    return Integer(directive, true, -bits);
  }
  return ApplyVerb(directive, bits);
}

std::optional<std::string> ApplyVerb(const Directive& directive, std::uint64_t number) {
  if (directive.VerbIn("vdboOxX")) {
    return Integer(directive, false, number);
  }
  return directive.VerbIn("cqU") ? std::optional(Character(directive, number)) : std::nullopt;
}

std::optional<std::string> ApplyVerb(const Directive& directive, double number) {
  if (!directive.VerbIn("vbeEfFgGxX")) {
    return std::nullopt;
  }
  // The sign bit is read instead of comparing with zero, so -0.0 keeps its minus; that of NaN is
  // ignored.
  const std::string sign(Sign(directive, std::signbit(number) && !std::isnan(number)));
  if (std::isnan(number)) {
    return directive.PadWithBlanks(sign + "NaN");
  }
  if (std::isinf(number)) {
    // An infinity has a plus even without a flag, but the space flag replaces it with a blank.
    return directive.PadWithBlanks(sign.empty() ? "+Inf" : sign + "Inf");
  }
  std::string digits = Magnitude(directive, std::abs(number));
  if (directive.sharp && directive.verb != "b") {
    digits = WithPoint(directive, digits);
  }
  // This has to follow WithPoint, which looks for a lower-case e or p.
  if (directive.VerbIn("EGX")) {
    digits = text::ToUpper(digits);
  }
  return directive.PadWithBlanks(sign + WithLeadingZeros(digits, ZeroPaddedSize(directive, sign)));
}

}  // namespace ostrel::tmpl

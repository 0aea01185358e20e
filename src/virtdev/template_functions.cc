/*
 * Gives channel templates their functions, and turns a parse failure into an error that quotes the
 * source. ParseTemplate hands the parser a table that maps names to the helpers above it and to
 * library functions. The numeric helpers take dynamic values, convert them to double in the order
 * of their arguments, and return the first conversion error in place of a result.
 */
#include "virtdev/template_functions.h"

#include <cmath>
#include <functional>
#include <vector>

#include "lib/any/query.h"
#include "lib/json/decode.h"
#include "lib/text/number.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::virtdev {
namespace {

any::List ToList(const std::vector<std::string_view>& texts) {
  return {texts.begin(), texts.end()};
}

any::List Fields(std::string_view text) { return ToList(text::Fields(text)); }

// An empty separator cuts the text into characters, so "abc" gives "a", "b" and "c". TakeCharacter
// shortens `text`, which ends the loop.
any::List Split(std::string_view text, std::string_view separator) {
  if (!separator.empty()) {
    return ToList(text::Split(text, separator));
  }
  any::List characters;
  while (!text.empty()) {
    characters.emplace_back(text::TakeCharacter(text).bytes);
  }
  return characters;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
Result<double> Round(const any::Value& value) {
  ASSIGN_OR_RETURN(const double x, any::ToFloat64(value));
  return std::round(x);
}

template <typename Operation>
Result<double> Calculate(const any::Value& left, const any::Value& right) {
  ASSIGN_OR_RETURN(const double a, any::ToFloat64(left));
  ASSIGN_OR_RETURN(const double b, any::ToFloat64(right));
  return Operation()(a, b);
}

// Maps linearly: 2.5 in 0 to 10 becomes 25 in 0 to 100, or 75 in 100 to 0. Only the output range
// may run backwards; with `in_from` above `in_to`, every number fails the range check.
Result<double> MapRange(const any::Value& in_from, const any::Value& in_to,
                        const any::Value& out_from, const any::Value& out_to,
                        const any::Value& value) {
  ASSIGN_OR_RETURN(const double in_min, any::ToFloat64(in_from));
  ASSIGN_OR_RETURN(const double in_max, any::ToFloat64(in_to));
  ASSIGN_OR_RETURN(const double out_min, any::ToFloat64(out_from));
  ASSIGN_OR_RETURN(const double out_max, any::ToFloat64(out_to));
  ASSIGN_OR_RETURN(const double x, any::ToFloat64(value));
  // Equal input bounds would divide by zero below.
  if (in_min == in_max || out_min == out_max) {
    return Error("mapRange: invalid minimum/maximum");
  }
  if (x < in_min || x > in_max) {
    return Errorf("mapRange: value {} is out of range", text::FormatFloat(x));
  }
  return (x - in_min) / (in_max - in_min) * (out_max - out_min) + out_min;
}

}  // namespace

Result<tmpl::Template> ParseTemplate(std::string_view name, std::string_view source) {
  // Built on the first call and kept until the program ends, so later calls share it.
  static const tmpl::Functions functions = {
      {"contains", text::Contains},
      {"fields", Fields},
      {"split", Split},
      {"toLower", text::ToLower},
      {"toUpper", text::ToUpper},
      {"trimSpace", text::TrimSpace},
      {"parseJSON", json::Decode},
      {"round", Round},
      {"add", Calculate<std::plus<>>},
      {"sub", Calculate<std::minus<>>},
      {"mul", Calculate<std::multiplies<>>},
      {"div", Calculate<std::divides<>>},
      {"mapRange", MapRange},
  };
  auto parsed = tmpl::Template::Parse(name, source, functions);
  if (!parsed) {
    return Errorf("Invalid template '{}': {}", source, parsed.error());
  }
  return parsed;
}

}  // namespace ostrel::virtdev

/*
 * Turns a pattern into a function that reads payloads. The pattern is compiled once, so a bad one
 * fails at creation, while a payload that does not fit gives an error, or false from a matcher,
 * when it is read. Four extractor kinds share one path through a regular expression and the fifth
 * runs a template, and both paths end in the same check of the number. MatchTopic stands apart and
 * compares a filter with a topic level by level.
 */
#include "virtdev/payload.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "lib/text/number.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"
#include "virtdev/log.h"
#include "virtdev/regexp.h"
#include "virtdev/template_functions.h"

namespace ostrel::virtdev {
namespace {

// The outer parentheses make the whole number group 1, which the kinds with a fixed expression ask
// for. It knows no exponent, so ALL refuses "1e3".
constexpr std::string_view kNumber = R"(([+-]?(\d+(\.\d*)?|\.\d+)))";
// Cannot cross a digit, dot or sign, so the number next to the text is found, with its sign. In
// "Power: 12 V, 230.5 W", BEFORE with "W" skips 12, because the gap after it stops at 230.5.
constexpr std::string_view kGap = R"([^\d.+-]*)";

// The number that `literal` stands for, if a channel can take it: NaN and the infinities are none.
std::optional<double> ReadNumber(std::string_view literal) {
  const auto number = text::ParseFloat(literal);
  return number && std::isfinite(*number) ? std::optional(*number) : std::nullopt;
}

Result<Extractor> NewExtractorRegexp(std::string_view expression, std::int64_t group) {
  kLog.Trace("Creating extractor with regular expression {} and group {}", expression, group);
  ASSIGN_OR_RETURN(const Regexp regexp, Regexp::Compile(expression));
  return Extractor([regexp, group](std::string_view payload) -> Result<double> {
    ASSIGN_OR_RETURN(const std::string literal, regexp.Group(payload, group));
    // A group in an alternative that did not match holds no number and ends in the error below.
    if (const auto number = ReadNumber(literal)) {
      return *number;
    }
    return Errorf("Regexp returned invalid number literal: {}", literal);
  });
}

Result<Extractor> NewExtractorTmpl(std::string_view source) {
  ASSIGN_OR_RETURN(const tmpl::Template parsed, ParseTemplate("", source));
  return Extractor([parsed](std::string_view payload) -> Result<double> {
    const auto output = parsed.Execute(payload);
    if (!output) {
      return Errorf("Template execution failed for payload '{}': {}", payload, output.error());
    }
    // Trimmed because templates easily leave blanks or line breaks round their output. The error
    // quotes the output untrimmed.
    if (const auto number = ReadNumber(text::TrimSpace(*output))) {
      return *number;
    }
    return Errorf("Template returned invalid number literal '{}'", *output);
  });
}

Result<Matcher> NewMatcherRegexp(std::string_view expression) {
  ASSIGN_OR_RETURN(const Regexp regexp, Regexp::Compile(expression));
  return Matcher([regexp](std::string_view payload) {
    // A matcher can only say yes or no, so a payload that the expression cannot be run on is
    // logged and counts as no match.
    const auto matches = regexp.Matches(payload);
    if (!matches) {
      kLog.Warning("{}", matches.error());
    }
    return matches.value_or(false);
  });
}

}  // namespace

Result<Extractor> NewExtractor(ExtractorKind kind, std::string_view pattern, std::int64_t group) {
  switch (kind) {
    case ExtractorKind::kAfter:
      // Quoting makes the pattern plain text. For "t(.)=", its parentheses are looked for as they
      // stand and do not move the number out of group 1.
      return NewExtractorRegexp(fmt::format("{}{}{}", Regexp::Quote(pattern), kGap, kNumber), 1);
    case ExtractorKind::kBefore:
      return NewExtractorRegexp(fmt::format("{}{}{}", kNumber, kGap, Regexp::Quote(pattern)), 1);
    case ExtractorKind::kRegexp:
      return NewExtractorRegexp(pattern, group);
    case ExtractorKind::kAll:
      return NewExtractorRegexp(fmt::format(R"(^\s*{}\s*$)", kNumber), 1);
    case ExtractorKind::kTemplate:
      return NewExtractorTmpl(pattern);
  }
  // Reached only with a value outside the enumeration, for instance one cast from an integer.
  return Errorf("Invalid extractor kind: {}", static_cast<int>(kind));
}

Result<Matcher> NewMatcher(MatcherKind kind, std::string_view pattern) {
  switch (kind) {
    case MatcherKind::kExact:
      // Keeps a copy, because the matcher can outlive the text behind the view.
      return Matcher([own = std::string(pattern)](auto payload) { return payload == own; });
    case MatcherKind::kContains:
      return Matcher(
          [own = std::string(pattern)](auto payload) { return text::Contains(payload, own); });
    case MatcherKind::kRegexp:
      return NewMatcherRegexp(pattern);
  }
  return Errorf("Invalid matcher kind: {}", static_cast<int>(kind));
}

bool MatchTopic(std::string_view filter, std::string_view topic) {
  const auto wanted = text::Split(filter, "/");
  const auto levels = text::Split(topic, "/");
  // A "#" in the filter counts as a difference even against a "#" in the topic, so the comparison
  // stops at the first one.
  const auto [want, level] = std::ranges::mismatch(
      wanted, levels,
      [](std::string_view a, std::string_view b) { return a != "#" && (a == "+" || a == b); });
  // A filter that is used up needs a topic that is used up too, and otherwise only "#" takes what
  // is left. That may be nothing: "a/#" takes "a", while "a/+" stops at "+" and refuses it.
  return want == wanted.end() ? level == levels.end() : *want == "#";
}

}  // namespace ostrel::virtdev

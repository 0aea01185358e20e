#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/any/value.h"
#include "lib/result.h"

// What the verbs of printf make of a value.
namespace ostrel::tmpl {

struct Directive {
  bool sharp = false;
  bool zero = false;
  bool plus = false;
  bool minus = false;
  bool space = false;
  size_t width = 0;  // In characters.
  std::optional<size_t> precision;
  std::string_view verb = "v";  // One character.

  bool VerbIn(std::string_view verbs) const { return verbs.find(verb) != std::string_view::npos; }
  bool PadsWithZeros() const { return zero && !minus; }

  // Both widen `text` to the width; only the first heeds the zero flag.
  std::string Pad(std::string text) const;
  std::string PadWithBlanks(std::string text) const;
};

// Applies the directive to a value, or to each element of a container. Fails as soon as `out` is
// longer than a text may be.
Result<> AppendValue(std::string& out, const Directive& directive, const any::Value& value);

// "int=1", or "<nil>". Ignores the verb.
Result<> AppendTypeAndValue(std::string& out, Directive directive, const any::Value& value);

// As text::Quote, but with the plus flag all that is not ASCII is escaped too.
std::string QuoteText(const Directive& directive, std::string_view text, char quote);

// These give nothing if the verb is not for this kind of number.
std::optional<std::string> ApplyVerb(const Directive& directive, std::int64_t number);
std::optional<std::string> ApplyVerb(const Directive& directive, std::uint64_t number);
std::optional<std::string> ApplyVerb(const Directive& directive, double number);

}  // namespace ostrel::tmpl

/*
 * Formats a value for one printf directive and appends the text to the caller's string.
 * AppendValue settles type names, source form and a bare null, and leaves the rest to Printer,
 * which walks containers and hands scalars to the ApplyVerb overload for their type. An overload
 * that gives nothing marks a verb that does not fit, and Printer then writes the mistake into the
 * output.
 */
#include "lib/tmpl/verb.h"

#include <utility>

#include "lib/overloaded.h"
#include "lib/text/unicode.h"
#include "lib/tmpl/budget.h"

namespace ostrel::tmpl {
namespace {

std::string Fill(const Directive& directive, std::string text, char filler) {
  size_t missing = directive.width;
  // The width counts characters, not bytes: "häuser" has 7 bytes but 6 characters, so a width of 7
  // adds one blank. The loop ends once the width is reached, so a long text is not read to its
  // end.
  for (std::string_view rest = text; missing > 0 && !rest.empty(); --missing) {
    text::TakeCharacter(rest);
  }
  text.insert(directive.minus ? text.size() : 0, missing, filler);
  return text;
}

// The first characters of a text, as many as the precision allows.
std::string_view Truncate(const Directive& directive, std::string_view text) {
  std::string_view rest = text;
  // A character takes at least one byte, so without a precision the size in bytes is a count large
  // enough to keep the whole text.
  for (size_t n = directive.precision.value_or(text.size()); n > 0 && !rest.empty(); --n) {
    text::TakeCharacter(rest);
  }
  return text.substr(0, text.size() - rest.size());
}

bool FitsBackquotes(std::string_view text) {
  while (!text.empty()) {
    const text::Character c = text::TakeCharacter(text);
    // Text between backquotes has no escapes, so it must not hold a backquote, broken encoding or
    // control characters other than the tab.
    if (!c.Valid() || (c.code < U' ' && c.code != U'\t') || c.code == U'`' || c.code == U'\x7F' ||
        c.code == U'\uFEFF') {
      return false;
    }
  }
  return true;
}

std::string Hexadecimal(const Directive& directive, std::string_view bytes) {
  std::string out;
  // Here the precision counts bytes of the input, so `%.1x` of "az" gives 61.
  for (const char byte : bytes.substr(0, directive.precision.value_or(bytes.size()))) {
    const bool first = out.empty();
    out += directive.space && !first ? " " : "";
    // With the space flag each byte gets its own prefix, as in "0x61 0x7a"; without it one prefix
    // stands in front of them all.
    out += directive.sharp && (directive.space || first) ? "0x" : "";
    out += fmt::format("{:02x}", static_cast<std::uint8_t>(byte));
  }
  return directive.verb == "X" ? text::ToUpper(out) : out;
}

std::optional<std::string> ApplyVerb(const Directive& directive, const std::string& text) {
  if (directive.VerbIn("xX")) {
    return directive.Pad(Hexadecimal(directive, text));
  }
  if (!directive.VerbIn("vsq")) {
    return std::nullopt;
  }
  const std::string_view shown = Truncate(directive, text);
  if (directive.verb != "q") {
    return directive.Pad(std::string(shown));
  }
  // The text is cut before it is quoted, so the precision does not count quotes or escapes.
  return directive.Pad(directive.sharp && FitsBackquotes(shown) ? fmt::format("`{}`", shown)
                                                                : QuoteText(directive, shown, '"'));
}

std::optional<std::string> ApplyVerb(const Directive& directive, bool flag) {
  return directive.VerbIn("vt") ? std::optional(directive.Pad(fmt::to_string(flag))) : std::nullopt;
}

using tmpl::ApplyVerb;  // For numbers.

// Walks a value whose depth the budget has checked.
class Printer {
 public:
  Printer(std::string& out, const Directive& directive) : out_(out), directive_(directive) {}

  Result<> Print(const any::Value& value) const {
    return value.Visit(Overloaded{
        [&](std::monostate) { return Append("<nil>"); },
        [&](const any::List& list) { return Elements("[", list, "]"); },
        [&](const any::Map& map) { return Elements("map[", map, "]"); },
        [&](const any::Record& record) { return Elements("{", record, "}"); },
        [&](const auto& scalar) {
          const std::optional<std::string> text = ApplyVerb(directive_, scalar);
          return text ? Append(*text) : WrongVerb(value);
        },
    });
  }

  Result<> WrongVerb(const any::Value& value) const {
    out_ += fmt::format("%!{}(", directive_.verb);
    // This prints with the verb v, which suits every scalar, so it cannot lead back here. A text
    // under `%d` gives "%!d(string=b)".
    RETURN_IF_ERROR(AppendTypeAndValue(out_, directive_, value));
    return Append(")");
  }

  Result<> Append(std::string_view text) const {
    out_ += text;
    // The size is checked after each piece, so a huge container fails early instead of being
    // written out in full.
    return CheckTextSize(out_.size());
  }

 private:
  Result<> Elements(std::string_view open, const auto& elements, std::string_view close) const {
    out_ += open;
    std::string_view separator;
    for (const auto& element : elements) {
      out_ += std::exchange(separator, " ");
      RETURN_IF_ERROR(Element(element));
    }
    return Append(close);
  }

  Result<> Element(const any::Value& value) const { return Print(value); }

  Result<> Element(const auto& member) const {
    const auto& [name, value] = member;
    // Names go through the same verb as values, so `%d` of a map marks its text keys as mistakes
    // too.
    RETURN_IF_ERROR(Print(name));
    out_ += ':';
    return Print(value);
  }

  std::string& out_;
  const Directive& directive_;
};

}  // namespace

std::string Directive::Pad(std::string text) const {
  return Fill(*this, std::move(text), PadsWithZeros() ? '0' : ' ');
}

// For numbers, whose zeros have to stand between the sign and the digits and are in place before
// this is called.
std::string Directive::PadWithBlanks(std::string text) const {
  return Fill(*this, std::move(text), ' ');
}

Result<> AppendValue(std::string& out, const Directive& directive, const any::Value& value) {
  Directive effective = directive;
  // `%+v` prints 1.0 as 1, without a sign.
  effective.plus &= directive.verb != "v";
  const Printer printer(out, effective);
  if (directive.verb == "T") {
    return printer.Append(directive.Pad(std::string(Truncate(directive, any::TypeName(value)))));
  }
  if (directive.verb == "v" && (directive.sharp || value.IsNull())) {
    return printer.Append(directive.Pad(any::ToSource(value)));
  }
  // A bare null is a mistake for verbs other than v and T, whereas a null inside a container
  // prints as <nil> under any verb.
  return value.IsNull() ? printer.WrongVerb(value) : printer.Print(value);
}

Result<> AppendTypeAndValue(std::string& out, Directive directive, const any::Value& value) {
  if (!value.IsNull()) {
    out += fmt::format("{}=", any::TypeName(value));
  }
  directive.verb = "v";
  return Printer(out, directive).Print(value);
}

std::string QuoteText(const Directive& directive, std::string_view text, char quote) {
  std::string quoted = text::Quote(text, quote);
  if (!directive.plus) {
    return quoted;
  }
  std::string ascii;
  for (std::string_view rest = quoted; !rest.empty();) {
    const std::uint32_t code = text::TakeCharacter(rest).code;
    if (code < 0x80) {
      ascii += static_cast<char>(code);
    } else {
      ascii += code <= 0xFFFF ? fmt::format("\\u{:04x}", code) : fmt::format("\\U{:08x}", code);
    }
  }
  return ascii;
}

}  // namespace ostrel::tmpl

/*
 * Writes a value as JSON text by visiting it. Encoder has an overload for each kind of content,
 * and containers return to it through Element for what they hold. The text gathers in one string
 * owned by Encode; a number that JSON cannot express ends the walk, and the partial text is
 * dropped with it.
 */
#include "lib/json/encode.h"

#include <cmath>
#include <iterator>

#include "lib/text/number.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::json {
namespace {

bool NeedsEscape(const text::Character& character) {
  const char32_t code = character.code;
  // Some of these only matter to a page that embeds the text.
  return code < U' ' || code == U'"' || code == U'\\' || code == U'<' || code == U'>' ||
         code == U'&' || code == U'\u2028' || code == U'\u2029' || !character.Valid();
}

class Encoder {
 public:
  Encoder(std::string& out, Layout layout) : out_(out), indented_(layout == Layout::kIndented) {}

  Result<> operator()(std::monostate /*nothing*/) { return Append("null"); }
  // Takes booleans too, which fmt prints as true and false.
  Result<> operator()(std::integral auto number) { return Append(fmt::to_string(number)); }
  Result<> operator()(const any::List& list) { return Elements('[', list, ']'); }
  Result<> operator()(const any::Map& map) { return Elements('{', map, '}'); }
  Result<> operator()(const any::Record& record) { return Elements('{', record, '}'); }

  Result<> operator()(double number) {
    if (!std::isfinite(number)) {
      return Errorf("json: unsupported value: {}", text::FormatFloat(number));
    }
    const double magnitude = std::abs(number);
    // Fixed notation from 0.000001 up to but not including 1e21, so 1e20 is written with its
    // zeros. Zero is named apart because it lies below the lower limit.
    if (magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
      return Append(text::FormatFixed(number));
    }
    // Drops the padding of one-digit exponents: "1e-07" becomes "1e-7", while "1.5e-10" has no
    // "e-0" and stays.
    return Append(text::ReplaceAll(text::FormatScientific(number), "e-0", "e-"));
  }

  Result<> operator()(const std::string& text) {
    Quote(text);
    return {};
  }

 private:
  Result<> Append(std::string_view token) {
    out_ += token;
    return {};
  }

  void Quote(std::string_view rest) {
    // The two strings run in parallel: a line feed is at index 2 of the first, and index 2 of the
    // second is the letter n. For other characters find gives npos, which fails the size check and
    // leads to the numeric form.
    constexpr std::u32string_view kShortEscapes = U"\"\\\n\r\t";
    constexpr std::string_view kLetters = "\"\\nrt";
    out_ += '"';
    while (!rest.empty()) {
      const text::Character character = text::TakeCharacter(rest);
      if (!NeedsEscape(character)) {
        out_ += character.bytes;
      } else if (const size_t at = kShortEscapes.find(character.code); at < kLetters.size()) {
        out_ += {'\\', kLetters[at]};
      } else {
        fmt::format_to(std::back_inserter(out_), "\\u{:04x}", std::uint32_t{character.code});
      }
    }
    out_ += '"';
  }

  Result<> Elements(char open, const auto& elements, char close) {
    out_ += open;
    ++depth_;
    std::string_view separator;
    for (const auto& element : elements) {
      // Empty before the first element and a comma from then on.
      out_ += std::exchange(separator, ",");
      BreakLine();
      RETURN_IF_ERROR(Element(element));
    }
    // Lowered before the last line break, so that the closing bracket lines up with the line that
    // opened it. An empty container gets no break and stays "[]" or "{}".
    --depth_;
    if (!elements.empty()) {
      BreakLine();
    }
    out_ += close;
    return {};
  }

  Result<> Element(const any::Value& value) { return value.Visit(*this); }

  // Map entries and record fields both split into a name and a value, so one template serves the
  // two.
  Result<> Element(const auto& member) {
    const auto& [name, value] = member;
    Quote(name);
    out_ += indented_ ? ": " : ":";
    return Element(value);
  }

  void BreakLine() {
    if (indented_) {
      out_.append("\n").append(2 * depth_, ' ');
    }
  }

  std::string& out_;
  bool indented_;
  size_t depth_ = 0;
};

}  // namespace

Result<std::string> Encode(const any::Value& value, Layout layout) {
  std::string out;
  RETURN_IF_ERROR(value.Visit(Encoder(out, layout)));
  return out;
}

}  // namespace ostrel::json

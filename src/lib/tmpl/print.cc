/*
 * Joins the text forms of the arguments and, for Html, Js and UrlQuery, escapes the joined text as
 * a whole. Join does the work for all of them: Print and Println choose where it puts blanks, and
 * Escaped goes through Print.
 */
#include "lib/tmpl/print.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "lib/text/path.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"
#include "lib/tmpl/budget.h"

namespace ostrel::tmpl {
namespace {

enum class Blanks { kBetweenNonTexts, kBetweenAll };

// For "a", 1, 2, "b" the result is "a1 2b" with kBetweenNonTexts and "a 1 2 b" with kBetweenAll.
Result<std::string> Join(Arguments arguments, Blanks blanks) {
  const auto is_text = [&](size_t i) { return arguments[i]->Is<std::string>(); };
  std::string out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0 && (blanks == Blanks::kBetweenAll || !(is_text(i - 1) || is_text(i)))) {
      out += ' ';
    }
    out += any::ToString(*arguments[i]);
    // Checked after each argument, so that a long list stops early.
    RETURN_IF_ERROR(CheckTextSize(out.size()));
  }
  return out;
}

Result<std::string> Escaped(Arguments arguments, std::string (*escape)(std::string_view)) {
  // Copies the references, since the arguments themselves are read-only.
  std::vector<Ref> printable(arguments.begin(), arguments.end());
  std::ranges::replace_if(printable, &any::Value::IsNull, Own(kNoValue));
  ASSIGN_OR_RETURN(const std::string joined, Print(printable));
  return escape(joined);
}

std::string EscapeHtml(std::string_view text) {
  using std::string_view_literals::operator""sv;
  // The suffix keeps the final NUL in the view. The order must match kEscapes, as a position here
  // is an index there.
  constexpr std::string_view kSpecial = "&<>\"'\0"sv;
  constexpr std::array kEscapes = {"&amp;", "&lt;", "&gt;", "&#34;", "&#39;", "\uFFFD"};
  std::string out;
  for (const char c : text) {
    const size_t at = kSpecial.find(c);
    out += at != std::string_view::npos ? kEscapes[at] : std::string_view(&c, 1);
  }
  return out;
}

std::string EscapeJs(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto [code, bytes] = text::TakeCharacter(text);
    if (text::Contains("<>&=", bytes) || (code != U'\x7F' && !text::IsPrintable(code))) {
      out += fmt::format("\\u{:04X}", std::uint32_t{code});
    } else {
      // Quotes and backslashes get a backslash in front: "it's" becomes "it\'s".
      out += text::Contains("\\'\"", bytes) ? "\\" : "";
      out += bytes;
    }
  }
  return out;
}

}  // namespace

Result<std::string> Print(Arguments arguments) { return Join(arguments, Blanks::kBetweenNonTexts); }

Result<std::string> Println(Arguments arguments) {
  ASSIGN_OR_RETURN(const std::string line, Join(arguments, Blanks::kBetweenAll));
  return line + '\n';
}

Result<std::string> Html(Arguments arguments) { return Escaped(arguments, EscapeHtml); }

Result<std::string> Js(Arguments arguments) { return Escaped(arguments, EscapeJs); }

Result<std::string> UrlQuery(Arguments arguments) { return Escaped(arguments, text::QueryEscape); }

}  // namespace ostrel::tmpl

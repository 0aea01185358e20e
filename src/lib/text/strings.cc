/*
 * Searches, splits and compares texts byte by byte. Cut does the searching for Split and
 * ReplaceAll, which call it repeatedly on what lies behind the last separator, so replaced text is
 * not searched again.
 */
#include "lib/text/strings.h"

#include <algorithm>
#include <cstring>

namespace ostrel::text {
namespace {

// string_view::find is quicker for a short part, but takes the product of the lengths at worst.
size_t Find(std::string_view text, std::string_view part) {
  constexpr size_t kShort = 16;
  // An empty text also goes this way, since its data pointer may be null.
  if (part.size() <= kShort || text.empty()) {
    return text.find(part);
  }
  const auto* found =
      static_cast<const char*>(::memmem(text.data(), text.size(), part.data(), part.size()));
  return found != nullptr ? static_cast<size_t>(found - text.data()) : std::string_view::npos;
}

}  // namespace

CutText Cut(std::string_view text, std::string_view separator) {
  const size_t at = Find(text, separator);
  if (at == std::string_view::npos) {
    return {.before = text};
  }
  return {.before = text.substr(0, at), .after = text.substr(at + separator.size()), .found = true};
}

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // The whole text starts out as the remainder. The body runs at least once, so an empty text
  // gives one empty piece, and "a//b" cut at "/" gives "a", "" and "b".
  CutText cut{.after = text};
  do {
    cut = Cut(cut.after, separator);
    pieces.push_back(cut.before);
  } while (cut.found);
  return pieces;
}

std::string_view TrimPrefix(std::string_view text, std::string_view prefix) {
  return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  CutText cut = Cut(text, from);
  for (; cut.found; cut = Cut(cut.after, from)) {
    result.append(cut.before).append(to);
  }
  result.append(cut.before);
  return result;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  // Texts of different length are unequal, as the ranges must match to their ends.
  return std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace ostrel::text

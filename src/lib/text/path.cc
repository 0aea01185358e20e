/*
 * Escapes and unescapes the bytes of URLs and tidies slash-separated paths. The query functions
 * wrap the path functions and add the exchange of blank and "+", whose order matters in both
 * directions. BaseName and ParentPath drop trailing slashes first, so that they split a path at
 * the same slash.
 */
#include "lib/text/path.h"

#include <charconv>
#include <cstdint>
#include <iterator>
#include <vector>

#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::text {
namespace {

std::string Escape(std::string_view text, std::string_view harmless) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (IsASCIIAlphanumeric(c) || harmless.find(c) != std::string_view::npos) {
      escaped += c;
    } else {
      fmt::format_to(std::back_inserter(escaped), "%{:02X}", static_cast<std::uint8_t>(c));
    }
  }
  return escaped;
}

std::string_view TrimTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) {
    path.remove_suffix(1);
  }
  return path;
}

}  // namespace

std::string PathEscape(std::string_view segment) { return Escape(segment, "-_.~$&+:=@"); }

Result<std::string> PathUnescape(std::string_view text) {
  std::string plain;
  CutText cut = Cut(text, "%");
  // Skipping two bytes is valid here because the body has left the function if fewer followed the
  // "%".
  for (; cut.found; cut = Cut(cut.after.substr(2), "%")) {
    const std::string_view digits = cut.after.substr(0, 2);
    std::uint8_t byte = 0;
    // from_chars also succeeds on one digit, as in "4z", so the end must be checked too.
    if (digits.size() < 2 ||
        std::from_chars(digits.begin(), digits.end(), byte, 16).ptr != digits.end()) {
      return Errorf("invalid URL escape {}", Quote(fmt::format("%{}", digits)));
    }
    plain.append(cut.before).push_back(static_cast<char>(byte));
  }
  plain.append(cut.before);
  return plain;
}

std::string QueryEscape(std::string_view text) {
  // A real "+" has become "%2B" before blanks turn into "+", so the two stay distinct.
  return ReplaceAll(Escape(text, "-_.~ "), " ", "+");
}

Result<std::string> QueryUnescape(std::string_view text) {
  // The exchange comes before unescaping, or a "+" from "%2B" would turn into a blank.
  return PathUnescape(ReplaceAll(text, "+", " "));
}

std::string CleanPath(std::string_view path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  for (const std::string_view element : Split(path, "/")) {
    // In "a/../../b" the first ".." removes "a", the second finds nothing to remove and is kept,
    // giving "../b". Behind a leading slash it is dropped instead.
    if (element == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!element.empty() && element != "." && (element != ".." || !absolute)) {
      kept.push_back(element);
    }
  }
  if (kept.empty()) {
    return absolute ? "/" : ".";
  }
  std::string clean;
  for (const std::string_view element : kept) {
    clean.append(absolute || !clean.empty() ? "/" : "").append(element);
  }
  return clean;
}

std::string_view BaseName(std::string_view path) {
  path = TrimTrailingSlashes(path);
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole name is returned.
  return path == "/" ? path : path.substr(path.rfind('/') + 1);
}

std::string ParentPath(std::string_view path) {
  path = TrimTrailingSlashes(path);
  return CleanPath(path.substr(0, path.rfind('/') + 1));
}

}  // namespace ostrel::text

#pragma once

#include <string>
#include <string_view>
#include <vector>

// Byte-wise operations on texts. Returned views refer into the argument. Searches take linear time,
// whatever the texts.
namespace ostrel::text {

struct CutText {
  std::string_view before;  // All of the text if the separator is missing.
  std::string_view after;
  bool found = false;
};

// Cuts `text` around the first `separator`.
CutText Cut(std::string_view text, std::string_view separator);

// The pieces between the separators, at least one. `separator` must not be empty.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator);

// `text` without `prefix`, if it begins with it.
std::string_view TrimPrefix(std::string_view text, std::string_view prefix);

// `from` must not be empty.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

inline bool Contains(std::string_view text, std::string_view part) { return Cut(text, part).found; }

inline bool IsASCIIAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Equality that ignores the case of ASCII letters, for the words of protocols.
bool EqualFoldASCII(std::string_view a, std::string_view b);

}  // namespace ostrel::text

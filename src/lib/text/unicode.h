#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

// Operations on UTF-8. None requires valid input: a stray byte counts as one character U+FFFD.
namespace ostrel::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Character {
  char32_t code;
  std::string_view bytes;

  bool Valid() const { return code != kReplacementCharacter || bytes.size() > 1; }
};

// Removes the first character from `text`, which must not be empty.
Character TakeCharacter(std::string_view& text);

// Appends U+FFFD for a surrogate or a number beyond Unicode.
void AppendCharacter(std::string& text, char32_t code);

bool IsSpace(char32_t code);
bool IsLetter(char32_t code);
bool IsDigit(char32_t code);

// Letters, marks, numbers, punctuation, symbols and the ASCII blank.
bool IsPrintable(char32_t code);

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

// Equality under simple case folding.
bool EqualFold(std::string_view a, std::string_view b);

std::string_view TrimSpace(std::string_view text);

// The pieces between runs of white space.
std::vector<std::string_view> Fields(std::string_view text);

// `text` between quotes, with backslash escapes for the quote, the backslash and all that is not
// printable.
std::string Quote(std::string_view text, char quote = '"');

// `text` with the same escapes for the control characters but tab (C0, DEL and C1) and for the
// bytes that are no UTF-8, so that a terminal shows all of it and obeys none of it.
std::string EscapeControls(std::string_view text);

// Fails on a character that ISO-8859-1 lacks.
Result<std::string> ToLatin1(std::string_view text);
std::string FromLatin1(std::string_view bytes);

}  // namespace ostrel::text

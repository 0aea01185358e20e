/*
 * Reads UTF-8 one character at a time and builds case mapping, trimming, quoting and Latin-1
 * conversion on that, with the character data from utf8proc. TakeCharacter is the common reader:
 * it shortens the caller's view by at least one byte, which is what ends the loops here. Broken
 * input becomes U+FFFD together with its single raw byte, so that callers can either replace it or
 * show the byte itself.
 */
#include "lib/text/unicode.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace ostrel::text {
namespace {

utf8proc_category_t Category(char32_t code) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(code));
}

char32_t Lower(char32_t code) {
  return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(code)));
}

char32_t Upper(char32_t code) {
  // Unicode gives the sharp s no single capital, but utf8proc does.
  if (code == U'ß') {
    return code;
  }
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(code)));
}

// Going up and then down joins characters that share a capital: the long s becomes "S" and then
// "s". Without the exception the dotless i would likewise end as "i".
char32_t Fold(char32_t code) {
  // The Turkish dotted and dotless i fold to nothing else.
  return code == U'İ' || code == U'ı' ? code : Lower(Upper(code));
}

std::string MapCharacters(std::string_view text, char32_t (*map)(char32_t)) {
  std::string result;
  // Merely a first estimate, since a mapped character can need more bytes than the one it
  // replaces, as U+FFFD does for a stray byte.
  result.reserve(text.size());
  while (!text.empty()) {
    AppendCharacter(result, map(TakeCharacter(text).code));
  }
  return result;
}

// Removes and returns the leading characters that are white space, or those that are not.
std::string_view TakeRun(std::string_view& text, bool space) {
  const std::string_view whole = text;
  // `rest` runs one character ahead, and `text` follows only if that character belongs to the run.
  // It thus stops in front of the first one that does not.
  for (std::string_view rest = text; !rest.empty() && IsSpace(TakeCharacter(rest).code) == space;) {
    text = rest;
  }
  return whole.substr(0, whole.size() - text.size());
}

std::string Escape(const Character& character) {
  constexpr std::u32string_view kControls = U"\a\b\f\n\r\t\v";
  constexpr std::string_view kLetters = "abfnrtv";
  if (const size_t at = kControls.find(character.code); at != std::u32string_view::npos) {
    return {'\\', kLetters[at]};
  }
  if (character.bytes.size() == 1) {
    return fmt::format("\\x{:02x}", static_cast<std::uint8_t>(character.bytes.front()));
  }
  const std::uint32_t code = character.code;
  return code <= 0xFFFF ? fmt::format("\\u{:04x}", code) : fmt::format("\\U{:08x}", code);
}

}  // namespace

Character TakeCharacter(std::string_view& text) {
  utf8proc_int32_t code = static_cast<std::uint8_t>(text.front());
  utf8proc_ssize_t size = 1;
  // ASCII is its own code and skips the decoder.
  if (code >= 0x80) {
    size = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                            std::ssize(text), &code);
  }
  // The decoder reports an error as a negative size, and `code` is then not used. Only one byte is
  // given up, so reading resumes at the very next one.
  const Character character =
      size > 0 ? Character{static_cast<char32_t>(code), text.substr(0, static_cast<size_t>(size))}
               : Character{kReplacementCharacter, text.substr(0, 1)};
  text.remove_prefix(character.bytes.size());
  return character;
}

void AppendCharacter(std::string& text, char32_t code) {
  const auto number = static_cast<utf8proc_int32_t>(code);
  std::array<utf8proc_uint8_t, 4> bytes{};
  const auto size = utf8proc_encode_char(
      utf8proc_codepoint_valid(number) ? number : utf8proc_int32_t{kReplacementCharacter},
      bytes.data());
  text.append(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(size));
}

bool IsSpace(char32_t code) {
  const auto category = Category(code);
  // Tab to carriage return and U+0085 count as control characters in Unicode, so the category
  // alone would miss them. The range test relies on the separator categories being neighbours in
  // utf8proc's enumeration.
  return (code >= U'\t' && code <= U'\r') || code == 0x85 ||
         (category >= UTF8PROC_CATEGORY_ZS && category <= UTF8PROC_CATEGORY_ZP);
}

bool IsLetter(char32_t code) {
  const auto category = Category(code);
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_LO;
}

bool IsDigit(char32_t code) { return Category(code) == UTF8PROC_CATEGORY_ND; }

bool IsPrintable(char32_t code) {
  const auto category = Category(code);
  // Other blanks, such as U+00A0, are separators and not printable, so Quote makes them visible.
  return code == U' ' || (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO);
}

std::string ToLower(std::string_view text) { return MapCharacters(text, Lower); }

std::string ToUpper(std::string_view text) { return MapCharacters(text, Upper); }

bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    if (Fold(TakeCharacter(a).code) != Fold(TakeCharacter(b).code)) {
      return false;
    }
  }
  // If one text has characters left, it is longer and the two differ.
  return a.empty() && b.empty();
}

std::string_view TrimSpace(std::string_view text) {
  TakeRun(text, true);
  size_t size = 0;
  // `size` is noted after each word and before the space behind it. For "a b\n" it becomes 1 and
  // then 3, and the line break is left out.
  for (std::string_view rest = text; !rest.empty(); TakeRun(rest, true)) {
    TakeRun(rest, false);
    size = text.size() - rest.size();
  }
  return text.substr(0, size);
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  // Space is removed before each test for the end, so trailing space adds no empty field.
  for (TakeRun(text, true); !text.empty(); TakeRun(text, true)) {
    fields.push_back(TakeRun(text, false));
  }
  return fields;
}

std::string Quote(std::string_view text, char quote) {
  std::string quoted(1, quote);
  while (!text.empty()) {
    const Character character = TakeCharacter(text);
    // A genuine U+FFFD in the text has three bytes, is valid and stays as it is.
    if (!character.Valid() || !IsPrintable(character.code)) {
      quoted += Escape(character);
      continue;
    }
    if (character.bytes.front() == quote || character.code == U'\\') {
      quoted += '\\';
    }
    quoted += character.bytes;
  }
  quoted += quote;
  return quoted;
}

std::string EscapeControls(std::string_view text) {
  // Plain ASCII is the quick case and needs no decoding. Bytes from 0x80 fail the test whether
  // char is signed or not.
  if (std::ranges::all_of(text, [](char c) { return (c >= ' ' && c < '\x7f') || c == '\t'; })) {
    return std::string(text);
  }
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const Character character = TakeCharacter(text);
    const char32_t code = character.code;
    const bool control = code < U' ' || (code >= U'\x7f' && code <= U'\x9f');
    if (!character.Valid() || (control && code != U'\t')) {
      escaped += Escape(character);
    } else {
      escaped += character.bytes;
    }
  }
  return escaped;
}

Result<std::string> ToLatin1(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    const std::uint32_t code = TakeCharacter(text).code;
    // This also refuses broken UTF-8, which reads as U+FFFD.
    if (code > 0xFF) {
      return Errorf("character U+{:04X} is not supported by ISO-8859-1", code);
    }
    bytes += static_cast<char>(code);
  }
  return bytes;
}

std::string FromLatin1(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char byte : bytes) {
    // Latin-1 bytes equal the first 256 codes of Unicode. The cast keeps 0xB0 from becoming
    // negative where char is signed.
    AppendCharacter(text, static_cast<std::uint8_t>(byte));
  }
  return text;
}

}  // namespace ostrel::text

#include "lib/text/glob.h"

#include <optional>

#include "lib/text/unicode.h"

namespace ostrel::text {
namespace {

bool Take(std::string_view& pattern, char c) {
  const bool found = pattern.starts_with(c);
  pattern.remove_prefix(found ? 1 : 0);
  return found;
}

// The functions below consume one piece of the pattern and give none if that is malformed.

std::optional<Character> TakeLiteral(std::string_view& pattern) {
  Take(pattern, '\\');
  return pattern.empty() ? std::nullopt : std::optional(TakeCharacter(pattern));
}

std::optional<Character> TakeBound(std::string_view& pattern) {
  return pattern.starts_with('-') || pattern.starts_with(']') ? std::nullopt : TakeLiteral(pattern);
}

std::optional<bool> MatchClass(std::string_view& pattern, char32_t code) {
  const bool negated = Take(pattern, '^');
  bool member = false;
  do {
    const auto low = TakeBound(pattern);
    const auto high = Take(pattern, '-') ? TakeBound(pattern) : low;
    if (!low || !high) {
      return std::nullopt;
    }
    member = member || (low->code <= code && code <= high->code);
  } while (!Take(pattern, ']'));
  return member != negated;
}

std::optional<bool> MatchOne(std::string_view& pattern, const Character& character) {
  if (Take(pattern, '?')) {
    return character.code != U'/';
  }
  if (Take(pattern, '[')) {
    return MatchClass(pattern, character.code);
  }
  const auto literal = TakeLiteral(pattern);
  return literal ? std::optional(literal->bytes == character.bytes) : std::nullopt;
}

bool IsWellFormed(std::string_view pattern) {
  while (!pattern.empty()) {
    if (!MatchOne(pattern, {}).has_value()) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<bool> MatchGlob(std::string_view pattern, std::string_view name) {
  if (!IsWellFormed(pattern)) {
    return Error("syntax error in pattern");
  }
  // After a mismatch only the latest star takes one more character, so the time stays within the
  // product of the two lengths.
  std::string_view pattern_at_star;
  std::string_view name_at_star;
  while (!name.empty()) {
    if (Take(pattern, '*')) {
      pattern_at_star = pattern;
      name_at_star = name;
    } else if (pattern.empty() || MatchOne(pattern, TakeCharacter(name)) != true) {
      if (name_at_star.empty() || TakeCharacter(name_at_star).code == U'/') {
        return false;
      }
      pattern = pattern_at_star;
      name = name_at_star;
    }
  }
  return pattern.find_first_not_of('*') == std::string_view::npos;
}

}  // namespace ostrel::text

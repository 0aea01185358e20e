#include "lib/text/glob.h"

#include <optional>
#include <vector>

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

// Marks the piece at `at` as reached, and with it every piece behind the stars that begin there,
// since a star may match nothing.
void Reach(std::string_view pattern, std::vector<bool>& reached, size_t at) {
  while (!reached[at]) {
    reached[at] = true;
    if (at == pattern.size() || pattern[at] != '*') {
      return;
    }
    ++at;
  }
}

}  // namespace

Result<bool> MatchGlob(std::string_view pattern, std::string_view name) {
  if (!IsWellFormed(pattern)) {
    return Error("syntax error in pattern");
  }
  // Every start of a piece that the name read so far can lead to, the end of the pattern included.
  // A star that cannot take a "/" may leave the "/" to a class behind it, so no single way through
  // is enough; keeping them all bounds the time by the product of the two lengths.
  std::vector<bool> reached(pattern.size() + 1);
  Reach(pattern, reached, 0);
  while (!name.empty()) {
    const Character character = TakeCharacter(name);
    std::vector<bool> next(pattern.size() + 1);
    bool any = false;
    for (size_t at = 0; at < pattern.size(); ++at) {
      if (!reached[at]) {
        continue;
      }
      if (pattern[at] == '*') {
        if (character.code != U'/') {
          Reach(pattern, next, at);
          any = true;
        }
        continue;
      }
      std::string_view rest = pattern.substr(at);
      if (MatchOne(rest, character) == true) {
        Reach(pattern, next, pattern.size() - rest.size());
        any = true;
      }
    }
    if (!any) {
      return false;
    }
    reached = std::move(next);
  }
  return reached.back();
}

}  // namespace ostrel::text

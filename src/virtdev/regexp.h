#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/result.h"

namespace re2 {
class RE2;
}

namespace ostrel::virtdev {

// A regular expression in RE2's syntax. Both it and the texts may be hostile: what would take much
// time or memory fails. A stray byte in a text counts as U+FFFD. Thread-safe, and cheap to copy.
class Regexp {
 public:
  static Result<Regexp> Compile(std::string_view expression);

  // An expression that matches just `text`.
  static std::string Quote(std::string_view text);

  // Whether it matches anywhere in `text`.
  Result<bool> Matches(std::string_view text) const;

  // A group of the leftmost match, 0 being all of it.
  Result<std::string> Group(std::string_view text, std::int64_t group) const;

 private:
  explicit Regexp(std::shared_ptr<const re2::RE2> compiled) : compiled_(std::move(compiled)) {}

  // `text` as valid UTF-8, unless it is too long to search.
  Result<std::string> Prepare(std::string_view text) const;

  std::shared_ptr<const re2::RE2> compiled_;
};

}  // namespace ostrel::virtdev

#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace ostrel::tmpl {

struct Token {
  enum class Kind {
    kText,      // Between actions, already trimmed.
    kSymbol,    // {{ }} ( ) | , := = .
    kWord,      // A keyword, the name of a function, true, false or nil.
    kField,     // With its dot.
    kVariable,  // With its dollar sign.
    kConstant,  // A number, or something in quotes, as written.
    kEnd,
  };

  Kind kind = Kind::kEnd;
  std::string_view text;
  size_t line = 0;
  bool after_space = false;

  bool Is(std::string_view symbol_or_word) const {
    return kind != Kind::kText && text == symbol_or_word;
  }
};

// The tokens of a source, into which they refer, and a position among them.
class Tokens {
 public:
  // Leaves comments out. An error begins with its line number.
  static Result<Tokens> Scan(std::string_view source);

  // Both give kEnd for ever once the tokens are used up.
  const Token& Peek(size_t ahead = 0) const;
  const Token& Take();

  // Both take the next token only if it is the given one.
  bool Accept(std::string_view symbol_or_word);
  Result<> Expect(std::string_view symbol_or_word);

  // The error for a next token that does not belong there.
  Error Unexpected() const;

 private:
  explicit Tokens(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  std::vector<Token> tokens_;
  size_t next_ = 0;
};

}  // namespace ostrel::tmpl

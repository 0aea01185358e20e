/*
 * Cuts a source into a flat list of tokens, which Tokens then hands out one by one. Scanner
 * alternates between the text up to the next "{{" and the action that begins there. Every step
 * forward goes through Skip, which keeps line_ right, and after_space_ carries white space over to
 * the next token. The tokens are views into the source, which has to outlive them.
 */
#include "lib/tmpl/scanner.h"

#include <algorithm>

#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::tmpl {
namespace {

using Kind = Token::Kind;

constexpr std::string_view kSpace = " \t\r\n";
constexpr std::string_view kDigits = "0123456789";

bool HasAt(std::string_view text, size_t at, std::string_view characters) {
  return at < text.size() && characters.find(text[at]) != std::string_view::npos;
}

// The size of the letters, digits and underscores at the beginning of `text`.
size_t NameSize(std::string_view text) {
  size_t size = 0;
  while (!text.empty()) {
    const auto [code, bytes] = text::TakeCharacter(text);
    if (code != U'_' && !text::IsLetter(code) && !text::IsDigit(code)) {
      break;
    }
    // Counts bytes, not characters, as the callers cut the source with it.
    size += bytes.size();
  }
  return size;
}

// Takes in all that could belong to a number; ParseConstant judges it.
size_t NumberSize(std::string_view text) {
  // The first character may be a sign or a dot. For "1.5e-3" the size grows from 1 to 4 at the dot
  // and to 6 at the "-", which counts only behind an exponent letter; "1-2" stops at 1.
  size_t size = 1 + NameSize(text.substr(1));
  while (HasAt(text, size, ".") || (HasAt(text, size, "+-") && HasAt(text, size - 1, "eEpP"))) {
    size += 1 + NameSize(text.substr(size + 1));
  }
  return size;
}

Result<size_t> QuotedSize(std::string_view text) {
  const bool raw = text.front() == '`';
  // Only a raw string may run over a line feed.
  for (size_t at = 1; at < text.size() && (raw || text[at] != '\n'); ++at) {
    if (text[at] == text.front()) {
      return at + 1;
    }
    if (!raw && text[at] == '\\') {
      // Steps over the escaped character, so that the inner quote in "a\"b" does not end the
      // string.
      ++at;
    }
  }
  return Error(text.front() == '\'' ? "unterminated character constant"
                                    : "unterminated quoted string");
}

class Scanner {
 public:
  explicit Scanner(std::string_view source) : rest_(source) {}

  Result<std::vector<Token>> Run() && {
    for (ScanText(); !rest_.empty(); ScanText()) {
      if (const Result<> action = ScanAction(); !action) {
        // This is the line where scanning stopped: for an action that is never closed, the last
        // line of the source.
        return Errorf("{}: {}", line_, action.error());
      }
    }
    Emit(Kind::kEnd, 0);
    return std::move(tokens_);
  }

 private:
  // The size of the "{{" or "{{- " that `text` begins with.
  static size_t OpeningSize(std::string_view text) {
    // The white space is required, so "{{-3}}" holds the number -3 and trims nothing.
    return HasAt(text, 2, "-") && HasAt(text, 3, kSpace) ? 4 : 2;
  }

  void ScanText() {
    const size_t size = text::Cut(rest_, "{{").before.size();
    const bool trim = OpeningSize(rest_.substr(size)) > 2;
    // For text that is all white space the search gives npos, and adding 1 wraps to 0, so no token
    // results.
    const size_t kept = trim ? rest_.substr(0, size).find_last_not_of(kSpace) + 1 : size;
    if (kept > 0) {
      Emit(Kind::kText, kept);
    }
    Skip(size - kept);
  }

  Result<> ScanAction() {
    const size_t opening = OpeningSize(rest_);
    if (rest_.substr(opening).starts_with("/*")) {
      Skip(opening + 2);
      return SkipComment();
    }
    Emit(Kind::kSymbol, 2);
    Skip(opening - 2);
    // Tried before white space is skipped, or the "-" of " -}}" would be read as the start of a
    // number.
    while (!SkipClosing()) {
      if (HasAt(rest_, 0, kSpace)) {
        Skip(1);
        after_space_ = true;
      } else {
        RETURN_IF_ERROR(ScanToken());
      }
    }
    // Takes the line of the last token, since SkipClosing may have moved line_ past trimmed line
    // feeds.
    tokens_.push_back({.kind = Kind::kSymbol, .text = "}}", .line = tokens_.back().line});
    return {};
  }

  Result<> SkipComment() {
    const text::CutText comment = text::Cut(rest_, "*/");
    if (!comment.found) {
      return Error("unclosed comment");
    }
    Skip(rest_.size() - comment.after.size());
    if (!SkipClosing()) {
      return Error("comment ends before closing delimiter");
    }
    return {};
  }

  // Skips "}}", or " -}}" and the white space behind it.
  bool SkipClosing() {
    if (rest_.starts_with("}}")) {
      Skip(2);
      return true;
    }
    if (HasAt(rest_, 0, kSpace) && rest_.substr(1).starts_with("-}}")) {
      // The search starts behind the four characters of " -}}"; std::min turns npos into the end
      // of the source.
      Skip(std::min(rest_.find_first_not_of(kSpace, 4), rest_.size()));
      return true;
    }
    return false;
  }

  Result<> ScanToken() {
    if (rest_.empty()) {
      return Error("unclosed action");
    }
    if (HasAt(rest_, 0, "\"'`")) {
      ASSIGN_OR_RETURN(const size_t size, QuotedSize(rest_));
      Emit(Kind::kConstant, size);
    } else if (HasAt(rest_, 0, "+-") || HasAt(rest_, rest_.starts_with('.') ? 1 : 0, kDigits)) {
      // Must come before the branches for "." and for words: ".5" is a number but ".a" a field,
      // and NameSize would accept "12" as a word.
      Emit(Kind::kConstant, NumberSize(rest_));
    } else if (rest_.starts_with('$')) {
      Emit(Kind::kVariable, 1 + NameSize(rest_.substr(1)));
    } else if (rest_.starts_with('.')) {
      const size_t name = NameSize(rest_.substr(1));
      // A dot without a name is the symbol for the dot itself.
      Emit(name > 0 ? Kind::kField : Kind::kSymbol, 1 + name);
    } else if (rest_.starts_with(":=")) {
      Emit(Kind::kSymbol, 2);
    } else if (HasAt(rest_, 0, "()|,=")) {
      Emit(Kind::kSymbol, 1);
    } else if (const size_t size = NameSize(rest_); size > 0) {
      Emit(Kind::kWord, size);
    } else {
      return Errorf("unexpected {} in action", text::Quote(text::TakeCharacter(rest_).bytes));
    }
    return {};
  }

  void Emit(Kind kind, size_t size) {
    // The flag is reset here, so it describes one token only.
    tokens_.push_back({kind, rest_.substr(0, size), line_, std::exchange(after_space_, false)});
    Skip(size);
  }

  void Skip(size_t size) {
    line_ += static_cast<size_t>(std::ranges::count(rest_.substr(0, size), '\n'));
    rest_.remove_prefix(size);
  }

  std::string_view rest_;
  size_t line_ = 1;
  bool after_space_ = false;
  std::vector<Token> tokens_;
};

}  // namespace

Result<Tokens> Tokens::Scan(std::string_view source) {
  ASSIGN_OR_RETURN(std::vector<Token> tokens, Scanner(source).Run());
  return Tokens(std::move(tokens));
}

const Token& Tokens::Peek(size_t ahead) const {
  // Relies on the kEnd that Run puts last: the list is never empty, and a position beyond it gives
  // kEnd.
  return tokens_[std::min(next_ + ahead, tokens_.size() - 1)];
}

const Token& Tokens::Take() {
  const Token& token = Peek();
  ++next_;
  return token;
}

bool Tokens::Accept(std::string_view symbol_or_word) {
  const bool found = Peek().Is(symbol_or_word);
  next_ += found ? 1 : 0;
  return found;
}

Result<> Tokens::Expect(std::string_view symbol_or_word) {
  if (!Accept(symbol_or_word)) {
    return Unexpected();
  }
  return {};
}

Error Tokens::Unexpected() const {
  return Errorf("unexpected {}", Peek().kind == Kind::kEnd ? "EOF" : text::Quote(Peek().text));
}

}  // namespace ostrel::tmpl

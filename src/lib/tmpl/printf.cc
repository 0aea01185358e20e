/*
 * Works through a format from left to right, copying plain text and replacing each directive by a
 * converted argument or by a note that starts with "%!". The methods of Formatter share rest_,
 * from which each removes what it reads, and next_, which "*" and the verb advance and "[n]" sets.
 * The parts of a directive must therefore be read in the order in which they are written.
 */
#include "lib/tmpl/printf.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "lib/text/number.h"
#include "lib/text/strings.h"
#include "lib/text/unicode.h"
#include "lib/tmpl/budget.h"
#include "lib/tmpl/verb.h"

namespace ostrel::tmpl {
namespace {

constexpr std::string_view kDecimals = "0123456789";
constexpr std::int64_t kMaxWidth = 1'000'000;  // Of a precision too.

// Works through one format.
class Formatter {
 public:
  Formatter(std::string_view format, Arguments arguments) : rest_(format), arguments_(arguments) {}

  Result<std::string> Run() && {
    while (!rest_.empty()) {
      const text::CutText cut = text::Cut(rest_, "%");
      out_ += cut.before;
      rest_ = cut.after;
      if (cut.found) {
        RETURN_IF_ERROR(Convert());
      }
      RETURN_IF_ERROR(CheckTextSize(out_.size()));
    }
    // After an "[n]", next_ no longer tells which arguments went unused, so none are listed.
    if (!reordered_ && next_ < arguments_.size()) {
      RETURN_IF_ERROR(ListExtraArguments());
    }
    return std::move(out_);
  }

 private:
  Result<> Convert() {
    bad_index_ = false;
    Directive directive = ReadFlags();
    ReadWidth(directive);
    // A "." that ends the format is left to be the verb.
    if (rest_.size() > 1 && Accept('.')) {
      ReadPrecision(directive);
    }
    // In "%[2]d", ReadWidth has already read the index, which then holds for the verb. Behind a
    // "*" the flag is cleared again, so "%[1]*[2]d" gets its second index here.
    if (!after_index_) {
      ReadIndex();
    }
    // Also reached when ReadNumber has dropped the rest of the format.
    if (rest_.empty()) {
      out_ += "%!(NOVERB)";
      return {};
    }
    directive.verb = text::TakeCharacter(rest_).bytes;
    if (directive.verb == "%") {
      out_ += '%';
    } else if (bad_index_ || next_ >= arguments_.size()) {
      // Neither case consumes an argument, and a bad index takes precedence over a missing
      // argument.
      out_ += fmt::format("%!{}({})", directive.verb, bad_index_ ? "BADINDEX" : "MISSING");
    } else {
      return AppendValue(out_, directive, *arguments_[next_++]);
    }
    return {};
  }

  Directive ReadFlags() {
    const std::string_view flags = TakeRun("#0+- ");
    const auto has = [&](std::string_view flag) { return text::Contains(flags, flag); };
    return {.sharp = has("#"),
            .zero = has("0"),
            .plus = has("+"),
            .minus = has("-"),
            .space = has(" ")};
  }

  void ReadWidth(Directive& directive) {
    ReadIndex();
    if (Accept('*')) {
      const std::optional<std::int64_t> width = TakeIntegerArgument();
      out_ += width ? "" : "%!(BADWIDTH)";
      // A width of -5 means 5 with the minus flag. The range that TakeIntegerArgument enforces
      // keeps std::abs from overflowing.
      directive.width = static_cast<size_t>(std::abs(width.value_or(0)));
      directive.minus |= width.value_or(0) < 0;
    } else if (const std::optional<size_t> width = ReadNumber()) {
      directive.width = *width;
      // An index has to stand right in front of "*" or the verb, so "%[1]5d" is a bad index.
      bad_index_ |= after_index_;
    }
  }

  void ReadPrecision(Directive& directive) {
    // Still set if the index stood in front of the ".", as in "%[1].2f", where it selects nothing.
    bad_index_ |= after_index_;
    ReadIndex();
    if (!Accept('*')) {
      // A "." without digits means precision 0.
      directive.precision = ReadNumber().value_or(0);
    } else if (const std::int64_t precision = TakeIntegerArgument().value_or(-1); precision >= 0) {
      directive.precision = static_cast<size_t>(precision);
    } else {
      // Covers a negative, missing, oversized or non-integer argument; the precision then stays
      // unset.
      out_ += "%!(BADPREC)";
    }
  }

  void ReadIndex() {
    after_index_ = false;
    if (!Accept('[')) {
      return;
    }
    reordered_ = true;
    // Once no "]" is found there is none further on either, because rest_ only loses characters
    // from its front.
    const text::CutText cut = may_close_ ? text::Cut(rest_, "]") : text::CutText();
    may_close_ = cut.found;
    std::int64_t index = 0;
    if (cut.found) {
      rest_ = cut.after;
      // "[x]" is consumed like an index but does not count as one. Without a "]" only the "[" is
      // gone, so "%[d" gives "%!d(BADINDEX)".
      after_index_ =
          !cut.before.empty() && cut.before.find_first_not_of(kDecimals) == std::string_view::npos;
      index = after_index_ ? text::ParseInt(cut.before).value_or(0) : 0;
    }
    // Indices count from 1: "[2]" makes next_ 1. "[0]", and any beyond the last argument, leave
    // next_ alone.
    if (index >= 1 && index <= std::ssize(arguments_)) {
      next_ = static_cast<size_t>(index - 1);
    } else {
      bad_index_ = true;
    }
  }

  // A number that is too large swallows the rest of the format.
  std::optional<size_t> ReadNumber() {
    const std::string_view digits = TakeRun(kDecimals);
    if (digits.empty()) {
      return std::nullopt;
    }
    const Result<std::int64_t> number = text::ParseInt(digits);
    // "%2000000d" loses its "d" here and ends as "%!(NOVERB)".
    if (!number || *number > kMaxWidth) {
      rest_ = {};
      return std::nullopt;
    }
    return static_cast<size_t>(*number);
  }

  std::optional<std::int64_t> TakeIntegerArgument() {
    after_index_ = false;
    // An argument of the wrong type is used up all the same: "%*d" with "a" and 5 gives
    // "%!(BADWIDTH)5".
    const auto* number =
        next_ < arguments_.size() ? arguments_[next_++]->As<std::int64_t>() : nullptr;
    if (number == nullptr || *number < -kMaxWidth || *number > kMaxWidth) {
      return std::nullopt;
    }
    return *number;
  }

  Result<> ListExtraArguments() {
    // The first round writes this opening, later ones a comma. Run calls this only with an
    // argument left over, or the closing parenthesis would stand alone.
    std::string_view separator = "%!(EXTRA ";
    for (const Ref& argument : arguments_.subspan(next_)) {
      out_ += std::exchange(separator, ", ");
      RETURN_IF_ERROR(AppendTypeAndValue(out_, {}, *argument));
    }
    out_ += ')';
    return {};
  }

  bool Accept(char c) {
    const bool found = rest_.starts_with(c);
    rest_.remove_prefix(found ? 1 : 0);
    return found;
  }

  std::string_view TakeRun(std::string_view characters) {
    const std::string_view run = rest_.substr(0, rest_.find_first_not_of(characters));
    rest_.remove_prefix(run.size());
    return run;
  }

  std::string_view rest_;
  Arguments arguments_;
  std::string out_;
  size_t next_ = 0;           // The argument that is due.
  bool reordered_ = false;    // Whether the format has selected an argument.
  bool after_index_ = false;  // Whether "[n]" was the last thing read.
  bool bad_index_ = false;    // In the current directive.
  bool may_close_ = true;     // Spares a format full of "[" a search for "]" at each of them.
};

}  // namespace

Result<std::string> Printf(Arguments arguments) {
  // Needs at least one argument, as the first is read without a check.
  const auto* format = arguments[0]->As<std::string>();
  if (format == nullptr) {
    return Errorf("wrong type for format: expected string, got {}", any::TypeName(*arguments[0]));
  }
  return Formatter(*format, arguments.subspan(1)).Run();
}

}  // namespace ostrel::tmpl

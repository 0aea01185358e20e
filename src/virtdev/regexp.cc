/*
 * Compiles expressions with RE2 and searches texts with them, under limits that keep either from
 * costing much. Compile bounds the program once. Matches and Group pass each text through Prepare,
 * which bounds its length by the size of the program and makes it valid UTF-8 before RE2 sees it.
 */
#include "virtdev/regexp.h"

#include <vector>

#include <re2/re2.h>

#include "lib/text/unicode.h"

namespace ostrel::virtdev {
namespace {

constexpr size_t kMaxExpressionSize = 4096;

// At worst a search keeps every group for every instruction of the compiled expression...
constexpr int kMaxInstructions = 10'000;
constexpr int kMaxGroups = 100;

// ...and runs every instruction for every byte. An ordinary expression has about 50.
constexpr size_t kMaxSteps = 100'000'000;

}  // namespace

Result<Regexp> Regexp::Compile(std::string_view expression) {
  if (expression.size() <= kMaxExpressionSize) {
    auto compiled = std::make_shared<const RE2>(expression, RE2::Quiet);
    if (compiled->ok() && compiled->ProgramSize() <= kMaxInstructions &&
        compiled->NumberOfCapturingGroups() <= kMaxGroups) {
      return Regexp(std::move(compiled));
    }
  }
  return Errorf("Invalid regular expression: {}", expression);
}

std::string Regexp::Quote(std::string_view text) { return RE2::QuoteMeta(text); }

Result<bool> Regexp::Matches(std::string_view text) const {
  ASSIGN_OR_RETURN(const std::string valid, Prepare(text));
  return RE2::PartialMatch(valid, *compiled_);
}

Result<std::string> Regexp::Group(std::string_view text, std::int64_t group) const {
  ASSIGN_OR_RETURN(const std::string valid, Prepare(text));
  const bool exists = group >= 0 && group <= compiled_->NumberOfCapturingGroups();
  // RE2 fills as many groups as there are slots, so group 2 needs three and is the last of them. A
  // bad index asks for none, and a text that does not match is then reported before the index.
  std::vector<re2::StringPiece> groups(exists ? static_cast<size_t>(group) + 1 : 0);
  if (!compiled_->Match(valid, 0, valid.size(), RE2::UNANCHORED, groups.data(),
                        static_cast<int>(groups.size()))) {
    return Errorf("Regexp does not match: {}", text);
  }
  if (!exists) {
    return Errorf("Invalid group index: {}", group);
  }
  // The groups point into `valid`, so the result must be a copy.
  return std::string(groups.back().begin(), groups.back().end());
}

Result<std::string> Regexp::Prepare(std::string_view text) const {
  // Longer programs get shorter texts: 50 instructions allow 2,000,000 bytes, 10,000 allow 10,000.
  // Compile admits only working programs, so the divisor is not zero.
  if (text.size() > kMaxSteps / static_cast<size_t>(compiled_->ProgramSize())) {
    return Errorf("Payload of {} bytes is too long for regular expression: {}", text.size(),
                  compiled_->pattern());
  }
  std::string valid;
  while (!text.empty()) {
    text::AppendCharacter(valid, text::TakeCharacter(text).code);
  }
  return valid;
}

}  // namespace ostrel::virtdev

#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "lib/scope_exit.h"
#include "lib/tmpl/function.h"
#include "lib/tmpl/scanner.h"
#include "lib/tmpl/syntax.h"

namespace ostrel::tmpl {

Result<> CheckNesting(size_t depth);

// Parses the pipelines of one definition, and keeps track of its variables.
class PipelineParser {
 public:
  PipelineParser(Tokens& tokens, const Functions& functions)
      : tokens_(tokens), functions_(functions) {}

  // Parses up to and including `closing`.
  Result<Pipeline> Parse(size_t depth, std::string_view closing = "}}", size_t max_targets = 1);

  // The variables that are declared while the result lives are hidden afterwards.
  auto OpenScope() {
    return ScopeExit([this, outer = visible_.size()] { visible_.resize(outer); });
  }

  size_t Slots() const { return slots_; }

 private:
  struct Binding {
    std::string_view name;
    Variable variable;
  };

  struct Targets {
    std::vector<std::string_view> names;
    bool declared = false;
  };

  Result<Targets> ParseTargets(size_t max_targets);
  Result<Command> ParseCommand(size_t depth);
  Result<Operand> ParseOperand(size_t depth);
  Result<Operand> ParseTerm(size_t depth);
  Result<Operand> ParseWord();

  Variable Declare(std::string_view name);
  Result<Variable> Find(std::string_view name) const;

  Tokens& tokens_;
  const Functions& functions_;
  std::vector<Binding> visible_ = {{.name = "$"}};
  size_t slots_ = 1;
};

}  // namespace ostrel::tmpl

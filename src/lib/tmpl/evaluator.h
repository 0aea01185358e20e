#pragma once

#include <span>
#include <utility>
#include <vector>

#include "lib/result.h"
#include "lib/tmpl/budget.h"
#include "lib/tmpl/ref.h"
#include "lib/tmpl/syntax.h"

namespace ostrel::tmpl {

// The absence of a value: a key that a map lacks, or a pipeline that gave nothing. It is a null
// like any other, except that its fields are absent too, where those of another null are an error.
Ref Absent();

// Evaluates the pipelines of one call of a definition, and holds its variables.
class Evaluator {
 public:
  Evaluator(Budget& budget, size_t slots, Ref data);

  // Also sets the pipeline's targets.
  Result<Ref> Evaluate(const Pipeline& pipeline, const Ref& dot);

  void Set(Variable variable, Ref value) { variables_[variable.slot] = std::move(value); }

 private:
  // `piped` is empty in a pipeline's first command.
  Result<Ref> Run(const Command& command, const Ref& dot, const Ref& piped);
  Result<Ref> Call(const Callee& callee, std::span<const Operand> operands, const Ref& dot,
                   const Ref& piped);
  Result<Ref> Evaluate(const Operand& operand, const Ref& dot);

  Budget& budget_;
  std::vector<Ref> variables_;
};

}  // namespace ostrel::tmpl

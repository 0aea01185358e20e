/*
 * Builds the Pipeline of one action by recursive descent. Parse reads the targets, then the
 * commands; a command is made of operands, an operand of a term and its fields, and a parenthesis
 * leads back to Parse one level deeper. The steps share the position in tokens_, which each leaves
 * just behind what it has read, and the list of visible variables, through which names become
 * slots.
 */
#include "lib/tmpl/pipeline_parser.h"

#include <algorithm>
#include <utility>

#include "lib/text/unicode.h"
#include "lib/tmpl/constant.h"
#include "lib/tmpl/limits.h"

namespace ostrel::tmpl {
namespace {

using Kind = Token::Kind;

// The test of the fields matters because ".a" has Dot as its term too.
bool IsConstantOrDot(const Operand& operand) {
  return operand.fields.empty() && (std::holds_alternative<any::Value>(operand.term) ||
                                    std::holds_alternative<Dot>(operand.term));
}

bool EndsCommand(const Token& token) { return token.Is("|") || token.Is(")") || token.Is("}}"); }

}  // namespace

// Parse calls this before it reads anything, which bounds the recursion through parentheses.
Result<> CheckNesting(size_t depth) {
  if (depth > kMaxNesting) {
    return Errorf("source is nested deeper than {} levels", kMaxNesting);
  }
  return {};
}

Result<Pipeline> PipelineParser::Parse(size_t depth, std::string_view closing, size_t max_targets) {
  RETURN_IF_ERROR(CheckNesting(depth));
  ASSIGN_OR_RETURN(const Targets targets, ParseTargets(max_targets));
  Pipeline pipeline;
  // Runs at least once, so that "()" fails in ParseTerm. A "|" right in front of `closing` is
  // accepted and adds no command.
  do {
    ASSIGN_OR_RETURN(Command command, ParseCommand(depth));
    // A later stage receives the value of the one before it, which a constant or the dot cannot
    // take: "1 | 2" fails at stage 2.
    if (!pipeline.commands.empty() && IsConstantOrDot(command.front())) {
      return Errorf("non executable command in pipeline stage {}", pipeline.commands.size() + 1);
    }
    pipeline.commands.push_back(std::move(command));
  } while (tokens_.Accept("|") && !tokens_.Peek().Is(closing));

  // Only now, so that the commands see an outer variable of the same name.
  for (const std::string_view name : targets.names) {
    ASSIGN_OR_RETURN(const Variable target, targets.declared ? Declare(name) : Find(name));
    pipeline.targets.push_back(target);
  }
  RETURN_IF_ERROR(tokens_.Expect(closing));
  return pipeline;
}

Result<PipelineParser::Targets> PipelineParser::ParseTargets(size_t max_targets) {
  Targets targets;
  // The second token decides, so nothing is consumed if there are no targets.
  const Token& second = tokens_.Peek(1);
  if (!second.Is(":=") && !second.Is("=") && !second.Is(",")) {
    return targets;
  }
  do {
    if (tokens_.Peek().kind != Kind::kVariable) {
      return tokens_.Unexpected();
    }
    targets.names.push_back(tokens_.Take().text);
  } while (targets.names.size() < max_targets && tokens_.Accept(","));
  // With one target allowed, "$a, $b := 1" stops behind "$a", and the comma is reported as
  // unexpected.
  targets.declared = tokens_.Accept(":=");
  if (!targets.declared) {
    RETURN_IF_ERROR(tokens_.Expect("="));
  }
  return targets;
}

Result<Command> PipelineParser::ParseCommand(size_t depth) {
  Command command;
  do {
    ASSIGN_OR_RETURN(Operand operand, ParseOperand(depth));
    // Operands need white space between them: in "f $x.a .b" the first ".a" belongs to "$x", while
    // ".b" is an operand of its own.
    command.push_back(std::move(operand));
  } while (tokens_.Peek().after_space && !EndsCommand(tokens_.Peek()));
  return command;
}

Result<Operand> PipelineParser::ParseOperand(size_t depth) {
  Operand operand{.term = Dot()};
  if (tokens_.Peek().kind == Kind::kField) {
    operand.fields.emplace_back(tokens_.Take().text.substr(1));
  } else {
    ASSIGN_OR_RETURN(operand, ParseTerm(depth));
  }
  // A constant or a lone dot takes no field, so the ".a" in "true.a" is left over and ends up as
  // an error.
  while (!IsConstantOrDot(operand) && tokens_.Peek().kind == Kind::kField &&
         !tokens_.Peek().after_space) {
    operand.fields.emplace_back(tokens_.Take().text.substr(1));
  }
  return operand;
}

Result<Operand> PipelineParser::ParseTerm(size_t depth) {
  if (tokens_.Accept(".")) {
    return Operand{.term = Dot()};
  }
  if (tokens_.Accept("(")) {
    ASSIGN_OR_RETURN(Pipeline pipeline, Parse(depth + 1, ")"));
    return Operand{.term = std::move(pipeline)};
  }
  switch (tokens_.Peek().kind) {
    case Kind::kConstant: {
      ASSIGN_OR_RETURN(any::Value constant, ParseConstant(tokens_.Take().text));
      return Operand{.term = std::move(constant)};
    }
    case Kind::kVariable: {
      ASSIGN_OR_RETURN(const Variable variable, Find(tokens_.Take().text));
      return Operand{.term = variable};
    }
    case Kind::kWord:
      return ParseWord();
    default:
      return tokens_.Unexpected();
  }
}

Result<Operand> PipelineParser::ParseWord() {
  const std::string_view word = tokens_.Take().text;
  if (word == "nil") {
    return Operand{.term = any::Value()};
  }
  if (word == "true" || word == "false") {
    return Operand{.term = any::Value(word == "true")};
  }
  // Comes after nil, true and false, which therefore hide functions of these names.
  if (std::optional<Callee> callee = FindCallee(word, functions_)) {
    return Operand{.term = std::move(*callee)};
  }
  return Errorf("function {} not defined", text::Quote(word));
}

// Slots are not reused when a scope closes: visible_ shrinks, slots_ does not. The first
// declaration gets slot 1.
Variable PipelineParser::Declare(std::string_view name) {
  visible_.push_back({name, Variable{slots_++}});
  return visible_.back().variable;
}

Result<Variable> PipelineParser::Find(std::string_view name) const {
  // Searches from the back, so that the innermost declaration of a name wins.
  const auto binding = std::ranges::find(visible_.rbegin(), visible_.rend(), name, &Binding::name);
  if (binding == visible_.rend()) {
    return Errorf("undefined variable {}", text::Quote(name));
  }
  return binding->variable;
}

}  // namespace ostrel::tmpl

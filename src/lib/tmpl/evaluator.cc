/*
 * Evaluates pipelines against the dot and the variables of one definition. Evaluate on a pipeline
 * runs its commands in order, handing each result to the next; Run sends a command either to Call
 * or to Evaluate on an operand, which recurses for calls and nested pipelines. Every call, operand
 * and field spends from the shared budget, and the first error ends the evaluation.
 */
#include "lib/tmpl/evaluator.h"

#include <algorithm>
#include <utility>

#include "lib/overloaded.h"

namespace ostrel::tmpl {
namespace {

Result<Ref> Field(const Ref& receiver, const std::string& name) {
  // Lets a chain such as .a.b.c stay absent if the map lacks a, instead of failing at b.
  if (receiver == Absent()) {
    return receiver;
  }
  if (const auto* map = receiver->As<any::Map>()) {
    const auto member = map->find(name);
    // A missing key of a map is absent, but a missing field of a record falls through to the error
    // below.
    return member != map->end() ? PartOf(receiver, member->second) : Absent();
  }
  if (const auto* record = receiver->As<any::Record>()) {
    const auto field = std::ranges::find(*record, name, &any::Field::name);
    if (field != record->end()) {
      return PartOf(receiver, field->value);
    }
  }
  return Errorf("can't evaluate field {} in type {}", name, any::TypeName(*receiver));
}

Result<> CheckArity(const Callee& callee, size_t count) {
  if (count >= callee.min_arguments && count <= callee.max_arguments) {
    return {};
  }
  const bool too_few = count < callee.min_arguments;
  const bool fixed = callee.min_arguments == callee.max_arguments;
  const std::string_view bound = too_few ? "at least " : "at most ";
  return Errorf("wrong number of args for {}: want {}{} got {}", callee.name, fixed ? "" : bound,
                too_few ? callee.min_arguments : callee.max_arguments, count);
}

}  // namespace

Ref Absent() {
  // Static, so that the borrowed value outlives every Ref to it.
  static const any::Value absent;
  return Borrow(absent);
}

// A variable whose declaration "and" or "or" has skipped stays absent.
Evaluator::Evaluator(Budget& budget, size_t slots, Ref data)
    : budget_(budget), variables_(slots, Absent()) {
  // Slot 0 holds the data, so slots must be at least 1: front() of an empty vector is undefined.
  variables_.front() = std::move(data);
}

Result<Ref> Evaluator::Evaluate(const Pipeline& pipeline, const Ref& dot) {
  Ref value;
  for (const Command& command : pipeline.commands) {
    ASSIGN_OR_RETURN(value, Run(command, dot, value));
    // Any null result becomes the absent one, so that fields taken from a parenthesized pipeline
    // are absent rather than an error.
    if (value->IsNull()) {
      value = Absent();
    }
  }
  // Targets are set only after all commands have succeeded, so a command that reads the same
  // variable sees its old value.
  for (const Variable target : pipeline.targets) {
    Set(target, value);
  }
  return value;
}

Result<Ref> Evaluator::Run(const Command& command, const Ref& dot, const Ref& piped) {
  const Operand& first = command.front();
  // A function followed by fields is not called here: it goes on as an operand, which is called
  // without arguments before its fields are taken.
  if (const auto* callee = std::get_if<Callee>(&first.term); callee && first.fields.empty()) {
    return Call(*callee, std::span(command).subspan(1), dot, piped);
  }
  if (command.size() > 1 || piped) {
    return Error("can't give argument to non-function");
  }
  if (const auto* constant = std::get_if<any::Value>(&first.term); constant && constant->IsNull()) {
    return Error("nil is not a command");
  }
  return Evaluate(first, dot);
}

Result<Ref> Evaluator::Call(const Callee& callee, std::span<const Operand> operands, const Ref& dot,
                            const Ref& piped) {
  RETURN_IF_ERROR(budget_.Step());
  // The piped value counts as an argument, and comes last. The check precedes the evaluation of
  // operands, so a wrong count fails even where stops_at would have cut the call short.
  RETURN_IF_ERROR(CheckArity(callee, operands.size() + (piped ? 1 : 0)));
  std::vector<Ref> arguments;
  for (const Operand& operand : operands) {
    ASSIGN_OR_RETURN(Ref argument, Evaluate(operand, dot));
    // With stops_at false, the operands 1, 0, 5 give 0, and 5 is never evaluated. A piped value is
    // not tested here but left to the body.
    if (callee.stops_at && IsTrue(*argument) == *callee.stops_at) {
      return argument;
    }
    arguments.push_back(std::move(argument));
  }
  if (piped) {
    arguments.push_back(piped);
  }
  Result<Ref> result = callee.body(arguments, budget_);
  if (!result) {
    return Errorf("error calling {}: {}", callee.name, result.error());
  }
  return result;
}

Result<Ref> Evaluator::Evaluate(const Operand& operand, const Ref& dot) {
  RETURN_IF_ERROR(budget_.Step());
  const Overloaded evaluate_term{
      [](const any::Value& constant) -> Result<Ref> { return Borrow(constant); },
      [&](Dot) -> Result<Ref> { return dot; },
      [&](Variable variable) -> Result<Ref> { return variables_[variable.slot]; },
      [&](const Callee& callee) { return Call(callee, {}, dot, nullptr); },
      [&](const Pipeline& pipeline) { return Evaluate(pipeline, dot); },
  };
  ASSIGN_OR_RETURN(Ref value, std::visit(evaluate_term, operand.term));
  for (const std::string& name : operand.fields) {
    RETURN_IF_ERROR(budget_.Step());
    RETURN_IF_ERROR(budget_.SpendBytes(name.size()));
    ASSIGN_OR_RETURN(value, Field(value, name));
  }
  return value;
}

}  // namespace ostrel::tmpl

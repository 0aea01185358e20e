/*
 * Runs a parsed program by walking its nodes and appending to one output string. Call looks up a
 * definition and gives it a fresh Evaluator, and Execute on a block visits each node, whose
 * overload may recurse with an inner Place. Flow is returned upwards through blocks and choices
 * until a Range takes it in. Budget, output and current line belong to the Executor and are shared
 * by all nested calls, so the limits hold for the execution as a whole.
 */
#include "lib/tmpl/executor.h"

#include <cstdint>
#include <utility>

#include "lib/text/unicode.h"
#include "lib/tmpl/evaluator.h"
#include "lib/tmpl/print.h"

namespace ostrel::tmpl {
namespace {

// Where a node is executed.
struct Place {
  Evaluator& evaluator;
  Ref dot;
  size_t depth = 0;

  Result<Ref> Evaluate(const Pipeline& pipeline) const { return evaluator.Evaluate(pipeline, dot); }
  // Each inner block is one level deeper, which is what Execute checks against kMaxCallDepth.
  Place Inner(Ref inner_dot) const { return {evaluator, std::move(inner_dot), depth + 1}; }
};

// The elements of a list, the members of a map by ascending key, or the integers below a number.
class Rounds {
 public:
  static Result<Rounds> Over(const Ref& source) {
    Rounds rounds(source);
    if (const auto* list = source->As<any::List>()) {
      rounds.count_ = std::ssize(*list);
    } else if (const auto* map = source->As<any::Map>()) {
      rounds.count_ = std::ssize(*map);
      rounds.member_ = map->begin();
    } else if (const auto* number = source->As<std::int64_t>()) {
      // A number is not checked for its sign: with -3, Done() holds at once and there are no
      // rounds. A null likewise leaves the count at 0.
      rounds.count_ = *number;
    } else if (!source->IsNull()) {
      return Errorf("range can't iterate over type {}", any::TypeName(*source));
    }
    return rounds;
  }

  bool Done() const { return index_ >= count_; }

  // The index or key, and the element.
  std::pair<Ref, Ref> Take() {
    // Must not be called once Done() holds, since neither the list index nor the map iterator is
    // checked.
    const std::int64_t index = index_++;
    if (const auto* list = source_->As<any::List>()) {
      return {Own(index), PartOf(source_, (*list)[static_cast<size_t>(index)])};
    }
    if (source_->Is<any::Map>()) {
      const auto& [key, value] = *member_++;
      return {Own(key), PartOf(source_, value)};
    }
    return {Own(index), Own(index)};
  }

 private:
  explicit Rounds(Ref source) : source_(std::move(source)) {}

  // Held for the whole loop, because member_ points into its map.
  Ref source_;
  std::int64_t index_ = 0;
  std::int64_t count_ = 0;
  any::Map::const_iterator member_;
};

// One execution of a program.
class Executor {
 public:
  explicit Executor(const Program& program) : program_(program) {}

  Result<std::string> Run(const any::Value& data) && {
    // A null from the caller becomes Absent(), so that its fields are absent instead of an error.
    const Result<Flow> flow = Call(program_.name, data.IsNull() ? Absent() : Borrow(data), 0);
    if (!flow) {
      // Output written before the failure is dropped, and line_ is that of the node begun last.
      return Errorf("{}: {}", line_, flow.error());
    }
    return std::move(out_);
  }

 private:
  Result<Flow> Call(const std::string& name, const Ref& data, size_t depth) {
    const auto found = program_.definitions.find(name);
    if (found == program_.definitions.end()) {
      return Errorf("template {} not defined", text::Quote(name));
    }
    const Definition& definition = found->second;
    // Paid before the variables are allocated, so that recursion through a definition with many
    // slots counts against the volume.
    RETURN_IF_ERROR(budget_.SpendBytes(name.size() + definition.slots * sizeof(Ref)));
    // The new evaluator knows nothing of the caller's variables; only the data is handed over.
    Evaluator evaluator(budget_, definition.slots, data);
    return Execute(definition.body, {evaluator, data, depth});
  }

  Result<Flow> Execute(const Block& block, const Place& place) {
    if (place.depth > kMaxCallDepth) {
      return Errorf("execution is nested deeper than {} levels", kMaxCallDepth);
    }
    for (const Node& node : block) {
      line_ = node.line;
      RETURN_IF_ERROR(budget_.Step());
      Result<Flow> flow =
          std::visit([&](const auto& content) { return Execute(content, place); }, node.content);
      // A break or continue skips the rest of this block and goes to the caller, which passes it
      // on until a loop is reached.
      if (!flow || *flow != Flow::kNext) {
        return flow;
      }
    }
    return Flow::kNext;
  }

  Result<Flow> Execute(const std::string& text, const Place& /*place*/) { return Write(text); }

  static Result<Flow> Execute(Flow jump, const Place& /*place*/) { return jump; }

  Result<Flow> Execute(const Pipeline& pipeline, const Place& place) {
    ASSIGN_OR_RETURN(const Ref value, place.Evaluate(pipeline));
    // An assignment prints nothing.
    if (!pipeline.targets.empty()) {
      return Flow::kNext;
    }
    // Must come before ToString, so that a value too large for the budget fails before its text is
    // built.
    RETURN_IF_ERROR(budget_.Spend(*value));
    return value->IsNull() ? Write(kNoValue) : Write(any::ToString(*value));
  }

  Result<Flow> Execute(const Choice& choice, const Place& place) {
    for (const Branch& branch : choice.branches) {
      ASSIGN_OR_RETURN(const Ref value, place.Evaluate(branch.pipeline));
      if (IsTrue(*value)) {
        return Execute(branch.body, place.Inner(choice.sets_dot ? value : place.dot));
      }
    }
    return Execute(choice.otherwise, place.Inner(place.dot));
  }

  Result<Flow> Execute(const Range& range, const Place& place) {
    // The source is evaluated once, which also sets the loop's targets to the whole source.
    // BeginRound overwrites them in each round, but the else branch still sees it.
    ASSIGN_OR_RETURN(const Ref source, place.Evaluate(range.loop.pipeline));
    ASSIGN_OR_RETURN(Rounds rounds, Rounds::Over(source));
    if (rounds.Done()) {
      return Execute(range.otherwise, place.Inner(place.dot));
    }
    // A continue has already done its work by ending the body early, so only a break needs a test.
    // Neither leaves the loop, which reports kNext.
    for (Flow flow = Flow::kNext; flow != Flow::kBreak && !rounds.Done();) {
      ASSIGN_OR_RETURN(const Ref element, BeginRound(rounds, range.loop.pipeline.targets, place));
      ASSIGN_OR_RETURN(flow, Execute(range.loop.body, place.Inner(element)));
    }
    return Flow::kNext;
  }

  // Sets a loop's variables and gives its dot.
  Result<Ref> BeginRound(Rounds& rounds, const std::vector<Variable>& targets, const Place& place) {
    const auto [key, element] = rounds.Take();
    // Counts the round itself, so that a loop with an empty body over a huge number still meets
    // the step limit.
    RETURN_IF_ERROR(budget_.Step());
    RETURN_IF_ERROR(budget_.Spend(*key));
    if (!targets.empty()) {
      place.evaluator.Set(targets.front(), key);
      place.evaluator.Set(targets.back(), element);  // So a single variable is the element.
    }
    return element;
  }

  Result<Flow> Execute(const TemplateCall& call, const Place& place) {
    ASSIGN_OR_RETURN(const Ref data, call.data ? place.Evaluate(*call.data) : Absent());
    // The depth goes on from the caller's, so a template that calls itself without end fails at
    // the limit instead of exhausting the stack.
    return Call(call.name, data, place.depth + 1);
  }

  Result<Flow> Write(std::string_view text) {
    // The subtraction cannot wrap, because out_ never grows beyond kMaxTextSize, and unlike a sum
    // it cannot overflow.
    if (text.size() > kMaxTextSize - out_.size()) {
      return Errorf("output is longer than {} bytes", kMaxTextSize);
    }
    out_ += text;
    return Flow::kNext;
  }

  const Program& program_;
  Budget budget_;
  std::string out_;
  size_t line_ = 1;
};

}  // namespace

Result<std::string> ExecuteProgram(const Program& program, const any::Value& data) {
  return Executor(program).Run(data);
}

}  // namespace ostrel::tmpl

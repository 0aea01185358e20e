#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/any/value.h"
#include "lib/tmpl/builtins.h"

// A parsed template.
namespace ostrel::tmpl {

struct Operand;
struct Node;

// A function and its arguments, or a single operand.
using Command = std::vector<Operand>;

using Block = std::vector<Node>;

struct Dot {};

// Each declaration in a definition has a slot of its own, so that no name is looked up during an
// execution. Slot 0 is "$".
struct Variable {
  size_t slot = 0;
};

struct Pipeline {
  std::vector<Variable> targets;  // Declared or assigned.
  std::vector<Command> commands;  // At least one.
};

struct Operand {
  std::variant<any::Value, Dot, Variable, Callee, Pipeline> term;
  std::vector<std::string> fields;
};

struct Branch {
  Pipeline pipeline;
  Block body;
};

// "if" with all its "else if", or "with".
struct Choice {
  bool sets_dot = false;
  std::vector<Branch> branches;
  Block otherwise;
};

struct Range {
  Branch loop;
  Block otherwise;
};

// How a block ends. As a node, "break" or "continue".
enum class Flow { kNext, kBreak, kContinue };

struct TemplateCall {
  std::string name;
  std::optional<Pipeline> data;
};

struct Node {
  using Content = std::variant<std::string, Pipeline, Choice, Range, Flow, TemplateCall>;

  size_t line = 0;
  Content content;
};

struct Definition {
  Block body;
  size_t slots = 0;
};

struct Program {
  std::string name;  // Of the definition that an execution begins with.
  std::map<std::string, Definition, std::less<>> definitions;
};

}  // namespace ostrel::tmpl

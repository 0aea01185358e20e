#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/any/value.h"
#include "lib/result.h"
#include "lib/tmpl/function.h"

namespace ostrel::tmpl {

struct Program;

// A text with actions in double braces. It never changes, so any number of threads may execute it,
// and copies are cheap. Both the source and the data may be hostile: see limits.h.
//
//   {{pipeline}}  {{/* comment */}}  {{- trims white space on either side -}}
//   {{if p}} {{else if p}} {{else}} {{end}}    {{with p}} {{else}} {{end}}
//   {{range $index, $element := p}} {{break}} {{continue}} {{else}} {{end}}
//   {{define "name"}} {{end}}    {{template "name" p}}    {{block "name" p}} {{end}}
//
// A pipeline is a series of commands joined by "|", each of which gives its value to the next as
// the last argument; "$x :=" or "$x =" in front of it stores the value instead of printing it. A
// command is an operand, or a function and its operands: constants, ".", "$", variables and
// pipelines in parentheses, the last four with any ".field" behind them. builtins.cc lists the
// functions that are always there.
class Template {
 public:
  // `name` appears in errors, and the template can call itself by it. `functions` are copied, and
  // hide built-in functions of the same name.
  static Result<Template> Parse(std::string_view name, std::string_view source,
                                const Functions& functions = {});

  // The text that results with `data` as the dot. A key that a map lacks prints as "<no value>"; a
  // field that a record lacks is an error.
  Result<std::string> Execute(const any::Value& data) const;

 private:
  explicit Template(std::shared_ptr<const Program> program) : program_(std::move(program)) {}

  std::shared_ptr<const Program> program_;
};

}  // namespace ostrel::tmpl

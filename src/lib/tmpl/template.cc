/*
 * Joins parsing and execution behind one class and puts the template's name in front of the errors
 * of both.
 */
#include "lib/tmpl/template.h"

#include "lib/tmpl/executor.h"
#include "lib/tmpl/parser.h"

namespace ostrel::tmpl {

Result<Template> Template::Parse(std::string_view name, std::string_view source,
                                 const Functions& functions) {
  auto program = ParseProgram(name, source, functions);
  if (!program) {
    // The error starts with its line, giving "template: page:3: ..." for a template named page.
    return Errorf("template: {}:{}", name, program.error());
  }
  return Template(std::make_shared<const Program>(std::move(*program)));
}

Result<std::string> Template::Execute(const any::Value& data) const {
  auto output = ExecuteProgram(*program_, data);
  if (!output) {
    return Errorf("template: {}:{}", program_->name, output.error());
  }
  return output;
}

}  // namespace ostrel::tmpl

// The input is a template and, behind a NUL, its data as JSON or else as a text.

#include "fuzz/support.h"
#include "lib/json/decode.h"
#include "lib/text/strings.h"
#include "lib/tmpl/limits.h"
#include "lib/tmpl/template.h"

namespace ostrel::fuzz {

void Fuzz(std::string_view input) {
  const text::CutText parts = text::Cut(input, {"\0", 1});
  const auto parsed = tmpl::Template::Parse("fuzz", parts.before);
  if (!parsed) {
    Check(text::Contains(parts.before, "{{") || parts.before.size() > tmpl::kMaxSourceSize);
    return;
  }
  const auto literal = json::DecodeLiteral(parts.after);  // Has integers and records.
  const any::Value data = literal ? literal->value : parts.after;
  for (const any::Value& dot : {data, json::ToDynamic(data)}) {
    const auto output = parsed->Execute(dot);
    Check(!output || output->size() <= tmpl::kMaxTextSize);
    Check(text::Contains(parts.before, "{{") || Must(output) == parts.before);
  }
}

}  // namespace ostrel::fuzz

/*
 * Formats a system variable for the log and looks one up by name in a sorted list.
 */
#include "ccu/script/definitions.h"

#include <algorithm>

#include "lib/text/number.h"
#include "lib/text/strings.h"

namespace ostrel::ccu::script {
namespace {

std::string Text(const std::string& text) { return text; }

// Writes an exponent with a capital "E".
std::string Text(double number) { return text::ReplaceAll(text::FormatFloat(number), "e", "E"); }

std::string Text(const std::vector<std::string>& texts) {
  return fmt::to_string(fmt::join(texts, ";"));
}

// An unset field adds nothing, while one that is set but empty still shows its label. The
// overloads of Text cover the types in use.
template <typename T>
std::string IfPresent(std::string_view label, const std::optional<T>& field) {
  return field ? fmt::format(", {}: {}", label, Text(*field)) : "";
}

}  // namespace

std::string ToString(const SysVarDef& def) {
  return fmt::format("reGaHssID: {}, name: {}, description: {}, unit: {}, operations: {}, type: {}",
                     def.ise_id, def.name, def.description, def.unit, def.operations, def.type) +
         IfPresent("minimum", def.minimum) + IfPresent("maximum", def.maximum) +
         IfPresent("valueName0", def.value_name0) + IfPresent("valueName1", def.value_name1) +
         IfPresent("valueList", def.value_list);
}

// Needs `defs` sorted by name, as a binary search would miss entries otherwise. The result points
// into `defs` and is valid no longer than its elements.
const SysVarDef* Find(const SysVarDefs& defs, std::string_view name) {
  const auto found = std::ranges::lower_bound(defs, name, {}, &SysVarDef::name);
  return found != defs.end() && found->name == name ? &*found : nullptr;
}

}  // namespace ostrel::ccu::script

/*
 * Makes system variables and programs readable and writable through the script client. The
 * Describe overloads turn a definition into the title, description and attributes once, at
 * construction; the item also keeps its own copy of the definition, which later reads and writes
 * use to address the object. A changed definition thus needs a new item.
 */
#include "vmodel/rega_items.h"

#include <string_view>

#include "kelo/error.h"
#include "vmodel/values.h"

namespace ostrel::vmodel {
namespace {

namespace model = kelo::model;
namespace script = ccu::script;

// For the prefix "sysvar" and the id "1234", the first topic is "sysvar/get/1234".
kelo::AttrValues Topics(std::string_view prefix, std::string_view ise_id) {
  return {{"mqttGetTopic", fmt::format("{}/get/{}", prefix, ise_id)},
          {"mqttStatusTopic", fmt::format("{}/status/{}", prefix, ise_id)},
          {"mqttSetTopic", fmt::format("{}/set/{}", prefix, ise_id)}};
}

model::BasicObject Describe(const script::SysVarDef& def) {
  kelo::AttrValues attributes = Topics("sysvar", def.ise_id);
  attributes.insert({{"unit", def.unit}, {"operations", def.operations}, {"type", def.type}});
  // Copies an optional field only if it is set, so a missing limit or name shows as an absent
  // attribute and not as an empty one.
  const auto add_if_present = [&](const char* name, const auto& field) {
    if (field) {
      attributes[name] = *field;
    }
  };
  add_if_present("minimum", def.minimum);
  add_if_present("maximum", def.maximum);
  add_if_present("valueName0", def.value_name0);
  add_if_present("valueName1", def.value_name1);
  add_if_present("valueList", def.value_list);
  return {def.ise_id, def.name, def.description, std::move(attributes), "sysvars"};
}

model::BasicObject Describe(const script::ProgramDef& def) {
  kelo::AttrValues attributes = Topics("program", def.ise_id);
  attributes.insert({{"active", def.active}, {"visible", def.visible}});
  return {def.ise_id, def.display_name, def.description, std::move(attributes), "programs"};
}

}  // namespace

SysVar::SysVar(const model::Collection& collection, const script::SysVarDef& def,
               const script::Client& client)
    : ReGaItem(collection, Describe(def), def, client) {}

Result<kelo::PV> SysVar::ReadPV() {
  return ReadByScript(ScriptClient(), {Definition().ise_id, Definition().type});
}

Result<> SysVar::WritePV(const kelo::PV& pv) {
  // The conversion needs the type from the definition: 2.0 becomes 2 for an INTEGER variable, but
  // stays 2.0 for a FLOAT one.
  Result<> written =
      ScriptClient().WriteSysVar(Definition(), ConvertNumber(Definition().type, pv.value));
  // A text that is too long is the caller's mistake, so this error alone gets the bad request
  // status. Others pass through as they are.
  if (!written && written.error().Is(script::TextTooLong())) {
    return kelo::NewError(kelo::kBadRequest, written.error());
  }
  return written;
}

Program::Program(const model::Collection& collection, const script::ProgramDef& def,
                 const script::Client& client)
    : ReGaItem(collection, Describe(def), def, client) {}

Result<kelo::PV> Program::ReadPV() {
  // The time of the value is that of the last run, not of this read. If it cannot be determined,
  // the whole read fails.
  ASSIGN_OR_RETURN(const script::Time last_run, ScriptClient().ReadExecTime(Definition()));
  return kelo::PV{.time = kelo::ToTime(last_run), .value = false};
}

Result<> Program::WritePV(const kelo::PV& pv) {
  // Numbers and strings are refused, even 1 or "true", so that a program is not started by
  // accident of type.
  const auto* start = pv.value.As<bool>();
  if (start == nullptr) {
    return kelo::NewErrorf(kelo::kBadRequest, "Expected type bool: {}", any::ToSource(pv.value));
  }
  // False succeeds without running a script; it does not stop a program.
  return *start ? ScriptClient().ExecProgram(Definition()) : Result<>();
}

}  // namespace ostrel::vmodel

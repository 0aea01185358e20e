/*
 * Turns the reply of the listing script into system variable definitions, sorted by name, and maps
 * such definitions onto the client's general reads and writes of values. A line that cannot be
 * parsed costs its own variable and a warning, while a failed script call fails the whole listing.
 * Reads and writes pass on just the ISE ID and the type of a definition, so limits and value names
 * are not checked here.
 */
#include <algorithm>

#include "ccu/script/client.h"
#include "ccu/script/log.h"
#include "ccu/script/reply.h"
#include "ccu/script/scripts.h"
#include "lib/text/number.h"

namespace ostrel::ccu::script {
namespace {

// The order of the fields in a reply line, with the maximum ahead of the minimum. It has to agree
// with what kEnumSysVars prints.
enum Field : size_t {
  kID,
  kName,
  kDescription,
  kMaximum,
  kUnit,
  kMinimum,
  kOperations,
  kType,
  kValueName0,
  kValueName1,
  kValueList,
  kFieldCount,
};

// Empty fields count too, so a line needs all eleven, whatever its type.
Result<SysVarDef> ParseSysVar(std::string_view line) {
  const std::vector<std::string> fields = SplitFields(line);
  if (fields.size() != kFieldCount) {
    return Error("Invalid response line");
  }
  const Result<std::int64_t> operations = text::ParseInt(fields[kOperations]);
  if (!operations) {
    return Error("Invalid operations");
  }
  SysVarDef def{.ise_id = fields[kID],
                .name = fields[kName],
                .description = fields[kDescription],
                .unit = fields[kUnit],
                .operations = *operations,
                .type = fields[kType]};
  // Limits are parsed for FLOAT alone, so an ENUM with "x" as its minimum still passes.
  if (def.type == "BOOL" || def.type == "ALARM") {
    def.value_name0 = fields[kValueName0];
    def.value_name1 = fields[kValueName1];
  } else if (def.type == "ENUM") {
    def.value_list = SplitFields(fields[kValueList], ";");
  } else if (def.type == "FLOAT") {
    const Result<double> minimum = text::ParseFloat(fields[kMinimum]);
    const Result<double> maximum = text::ParseFloat(fields[kMaximum]);
    if (!minimum || !maximum) {
      return Error(minimum ? "Invalid maximum" : "Invalid minimum");
    }
    def.minimum = *minimum;
    def.maximum = *maximum;
  }
  return def;
}

}  // namespace

Result<SysVarDefs> Client::SystemVariables() const {
  kLog.Debug("Retrieving list of system variables");
  const Result<Lines> lines = ExecuteTempl(kEnumSysVars);
  if (!lines) {
    return Errorf("Retrieving list of system variables failed: {}", lines.error());
  }
  SysVarDefs defs;
  for (const std::string& line : *lines) {
    if (Result<SysVarDef> def = ParseSysVar(line)) {
      defs.push_back(std::move(*def));
    } else {
      kLog.Warning("Retrieving list of system variables: {}: {}", def.error(), line);
    }
  }
  // Find searches by halves and relies on this order.
  std::ranges::sort(defs, {}, &SysVarDef::name);
  return defs;
}

Result<std::vector<Value>> Client::ReadSysVars(const SysVarDefs& variables) const {
  std::vector<ValObjDef> objects;
  objects.reserve(variables.size());
  for (const SysVarDef& variable : variables) {
    objects.push_back({.ise_id = variable.ise_id, .type = variable.type});
  }
  return ReadValues(objects);
}

Result<> Client::WriteSysVar(const SysVarDef& variable, const any::Value& value) const {
  return WriteValue({.ise_id = variable.ise_id, .type = variable.type}, value);
}

}  // namespace ostrel::ccu::script

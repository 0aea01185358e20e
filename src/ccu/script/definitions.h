#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/any/value.h"
#include "lib/result.h"

// The objects of ReGaHss, the CCU's logic layer. Each has an ISE ID, which is an opaque text.
namespace ostrel::ccu::script {

// A room or a function.
struct AspectDef {
  std::string ise_id;
  std::string display_name;
  std::string comment;
  std::vector<std::string> channels;  // Addresses. Only ReGaDOM fills them in.
};

struct DeviceDef {
  std::string ise_id;
  std::string display_name;
  std::string address;
};

struct ChannelDef {
  std::string ise_id;
  std::string display_name;
  std::string address;
  std::vector<std::string> rooms;      // ISE IDs.
  std::vector<std::string> functions;  // ISE IDs.
};

struct ProgramDef {
  std::string ise_id;
  std::string display_name;
  std::string description;
  bool active = false;
  bool visible = false;

  bool operator==(const ProgramDef&) const = default;
};

// A system variable.
struct SysVarDef {
  std::string ise_id;
  std::string name;
  std::string description;
  std::string unit;
  std::int64_t operations = 0;
  std::string type;  // "BOOL", "ALARM", "ENUM", "FLOAT" or "STRING".

  // For FLOAT.
  std::optional<double> minimum;
  std::optional<double> maximum;

  // For BOOL and ALARM.
  std::optional<std::string> value_name0;
  std::optional<std::string> value_name1;

  // For ENUM.
  std::optional<std::vector<std::string>> value_list;

  bool operator==(const SysVarDef&) const = default;
};

// For log lines.
std::string ToString(const SysVarDef& def);

// Sorted by name.
using SysVarDefs = std::vector<SysVarDef>;

// Null if no variable has this name.
const SysVarDef* Find(const SysVarDefs& defs, std::string_view name);

// Something that holds a value.
struct ValObjDef {
  std::string ise_id;  // Or the name of a data point, such as "BidCos-RF.ABC0012345:1.STATE".
  std::string type;    // "BOOL", "ALARM", "ACTION", "FLOAT", "INTEGER", "ENUM" or "STRING".
};

using Time = std::chrono::system_clock::time_point;

struct Value {
  any::Value value;  // A flag, a signed integer, a floating-point number or a text.
  Time timestamp;
  bool uncertain = false;
  std::optional<Error> err;  // Set, and nothing else, if this object could not be read.
};

}  // namespace ostrel::ccu::script

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/any/value.h"

// The records in which an interface process describes what it serves.
namespace ostrel::ccu::itf {

// A device, or one of its channels.
struct DeviceDescription {
  std::string type;
  std::string address;
  std::int64_t rf_address = 0;
  std::vector<std::string> children;
  std::string parent;
  std::string parent_type;
  std::int64_t index = 0;
  std::int64_t aes_active = 0;
  std::vector<std::string> paramsets;
  std::string firmware;
  std::string available_firmware;
  std::int64_t version = 0;
  std::int64_t flags = 0;
  std::string link_source_roles;
  std::string link_target_roles;
  std::int64_t direction = 0;
  std::string group;
  std::string team;
  std::string team_tag;
  std::vector<std::string> team_channels;
  std::string interface;
  std::int64_t roaming = 0;
  std::int64_t rx_mode = 0;

  bool operator==(const DeviceDescription&) const = default;
};

using DeviceDescriptions = std::vector<DeviceDescription>;

// A number outside a parameter's range that has a meaning of its own.
struct SpecialValue {
  std::string id;
  any::Value value;  // Of the parameter's type.

  bool operator==(const SpecialValue&) const = default;
};

struct ParameterDescription {
  std::string type;
  std::int64_t operations = 0;
  std::int64_t flags = 0;
  any::Value default_value;
  any::Value max;
  any::Value min;
  std::string unit;
  std::int64_t tab_order = 0;
  std::string control;
  std::string id;
  std::vector<SpecialValue> special;    // Only for FLOAT and INTEGER.
  std::vector<std::string> value_list;  // Only for ENUM.

  bool operator==(const ParameterDescription&) const = default;
};

// By the parameters' names.
using ParamsetDescription = std::map<std::string, ParameterDescription, std::less<>>;

struct AddressParts {
  std::string_view device;
  std::string_view channel;  // Empty for the address of a device.
};

// Cuts at the first colon. The parts refer into `address`.
AddressParts SplitAddress(std::string_view address);

// The addresses with a blank between them, for the log.
std::string JoinAddresses(const DeviceDescriptions& descriptions);
std::string JoinAddresses(const std::vector<std::string>& addresses);

}  // namespace ostrel::ccu::itf

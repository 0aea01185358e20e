/*
 * Turns device and parameter descriptions into attribute maps for clients. Each kind has a plain
 * conversion that puts fields under fixed names, and an overload that calls it and adds what
 * depends on the context: the interface type for a device, the topics and choices for a channel's
 * value. The plain conversions set their keys even where a field is empty, so the set of keys does
 * not vary.
 */
#include "vmodel/attributes.h"

#include <cstdint>
#include <vector>

#include <fmt/format.h>

namespace ostrel::vmodel {
namespace {

namespace itf = ccu::itf;

// A bit in `operations`, not a value to compare with: 7 contains it, 5 does not.
constexpr std::int64_t kOperationWrite = 2;

// Keeps the order of the values and makes each a map with "id" and "value".
any::List SpecialToList(const std::vector<itf::SpecialValue>& special) {
  any::List list;
  for (const auto& [id, value] : special) {
    list.emplace_back(any::Map{{"id", id}, {"value", value}});
  }
  return list;
}

}  // namespace

kelo::AttrValues DeviceDescrToAttr(const itf::DeviceDescription& description) {
  return {
      {"type", description.type},
      {"address", description.address},
      {"rfAddress", description.rf_address},
      {"children", description.children},
      {"parent", description.parent},
      {"parentType", description.parent_type},
      {"index", description.index},
      {"aesActive", description.aes_active},
      {"paramsets", description.paramsets},
      {"firmware", description.firmware},
      {"availableFirmware", description.available_firmware},
      {"version", description.version},
      {"flags", description.flags},
      {"linkSourceRoles", description.link_source_roles},
      {"linkTargetRoles", description.link_target_roles},
      {"direction", description.direction},
      {"group", description.group},
      {"team", description.team},
      {"teamTag", description.team_tag},
      {"teamChannels", description.team_channels},
      {"interface", description.interface},
      {"roaming", description.roaming},
      {"rxMode", description.rx_mode},
  };
}

kelo::AttrValues DeviceDescrToAttr(const itf::DeviceDescription& description,
                                   std::string_view interface_type) {
  kelo::AttrValues attributes = DeviceDescrToAttr(description);
  // A key apart from "interface", which the plain conversion takes from the description.
  attributes["interfaceType"] = interface_type;
  return attributes;
}

kelo::AttrValues ParameterDescrToAttr(const itf::ParameterDescription& description) {
  return {
      {"type", description.type},       {"operations", description.operations},
      {"flags", description.flags},     {"default", description.default_value},
      {"maximum", description.max},     {"minimum", description.min},
      {"unit", description.unit},       {"tabOrder", description.tab_order},
      {"control", description.control}, {"id", description.id},
  };
}

// With the prefix "device", the address "ABC0001:1" and the id "STATE", the status topic is
// "device/status/ABC0001/1/STATE".
kelo::AttrValues ParameterDescrToAttr(const itf::ParameterDescription& description,
                                      std::string_view topic_prefix,
                                      std::string_view channel_address) {
  const itf::AddressParts address = itf::SplitAddress(channel_address);
  const auto topic = [&](std::string_view kind) {
    return fmt::format("{}/{}/{}/{}/{}", topic_prefix, kind, address.device, address.channel,
                       description.id);
  };
  kelo::AttrValues attributes = ParameterDescrToAttr(description);
  attributes["mqttStatusTopic"] = topic("status");
  // The status topic is given in any case, the set topic only to values that can be written, so
  // its absence tells a client that writing is not offered.
  if ((description.operations & kOperationWrite) != 0) {
    attributes["mqttSetTopic"] = topic("set");
  }
  // Other types get neither key. A number without special values still gets "special", as an empty
  // list.
  if (description.type == "ENUM") {
    attributes["valueList"] = description.value_list;
  } else if (description.type == "FLOAT" || description.type == "INTEGER") {
    attributes["special"] = SpecialToList(description.special);
  }
  return attributes;
}

}  // namespace ostrel::vmodel

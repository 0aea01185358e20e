#include "ccu/itf/description_codec.h"

#include <array>
#include <utility>
#include <variant>

#include "lib/overloaded.h"

namespace ostrel::ccu::itf {
namespace {

using xmlrpc::Members;
using xmlrpc::NewInt;
using xmlrpc::NewString;
using xmlrpc::NewStrings;
using xmlrpc::Query;
using xmlrpc::Value;
using xmlrpc::Values;

struct DeviceField {
  std::string_view key;
  std::variant<std::string DeviceDescription::*, std::int64_t DeviceDescription::*,
               std::vector<std::string> DeviceDescription::*>
      member;
};

// In wire order.
constexpr auto kDeviceFields = std::to_array<DeviceField>({
    {"TYPE", &DeviceDescription::type},
    {"ADDRESS", &DeviceDescription::address},
    {"RF_ADDRESS", &DeviceDescription::rf_address},
    {"CHILDREN", &DeviceDescription::children},
    {"PARENT", &DeviceDescription::parent},
    {"PARENT_TYPE", &DeviceDescription::parent_type},
    {"INDEX", &DeviceDescription::index},
    {"AES_ACTIVE", &DeviceDescription::aes_active},
    {"PARAMSETS", &DeviceDescription::paramsets},
    {"FIRMWARE", &DeviceDescription::firmware},
    {"AVAILABLE_FIRMWARE", &DeviceDescription::available_firmware},
    {"VERSION", &DeviceDescription::version},
    {"FLAGS", &DeviceDescription::flags},
    {"LINK_SOURCE_ROLES", &DeviceDescription::link_source_roles},
    {"LINK_TARGET_ROLES", &DeviceDescription::link_target_roles},
    {"DIRECTION", &DeviceDescription::direction},
    {"GROUP", &DeviceDescription::group},
    {"TEAM", &DeviceDescription::team},
    {"TEAM_TAG", &DeviceDescription::team_tag},
    {"TEAM_CHANNELS", &DeviceDescription::team_channels},
    {"INTERFACE", &DeviceDescription::interface},
    {"ROAMING", &DeviceDescription::roaming},
    {"RX_MODE", &DeviceDescription::rx_mode},
});

bool HasSpecialValues(const ParameterDescription& description) {
  return description.type == "FLOAT" || description.type == "INTEGER";
}

Result<Value> SpecialToValue(const std::vector<SpecialValue>& special) {
  Values elements;
  for (const auto& [id, value] : special) {
    if (!value.Is<std::int64_t>() && !value.Is<double>()) {
      return Errorf(
          "Expected type int or float64 for SPECIAL property of parameter description: {}",
          any::TypeName(value));
    }
    elements.emplace_back(Members{{"ID", NewString(id)}, {"VALUE", *xmlrpc::NewValue(value)}});
  }
  return Value(std::move(elements));
}

}  // namespace

size_t Footprint(const DeviceDescriptions& descriptions) {
  const Overloaded measure{
      [](const std::string& text) { return text.size(); },
      [](std::int64_t /*number*/) { return size_t{0}; },
      [](const std::vector<std::string>& texts) { return Footprint(texts); },
  };
  size_t bytes = descriptions.size() * sizeof(DeviceDescription);
  for (const DeviceDescription& description : descriptions) {
    for (const DeviceField& field : kDeviceFields) {
      bytes +=
          std::visit([&](auto pointer) { return measure(description.*pointer); }, field.member);
    }
  }
  return bytes;
}

size_t Footprint(const std::vector<std::string>& texts) {
  size_t bytes = texts.size() * sizeof(std::string);
  for (const std::string& text : texts) {
    bytes += text.size();
  }
  return bytes;
}

void ReadFrom(const Query& query, DeviceDescription& description) {
  for (const auto& [key, member] : kDeviceFields) {
    const Query field = query.TryKey(key);
    if (key == "CHILDREN" && !field.IsNotEmpty()) {
      continue;  // An empty value may stand for the empty list.
    }
    const Overloaded read{
        [&](std::string& text) { text = field.String(); },
        [&](std::int64_t& number) { number = field.Int(); },
        [&](std::vector<std::string>& texts) { texts = field.Strings(); },
    };
    std::visit([&](auto pointer) { read(description.*pointer); }, member);
  }
}

void ReadFrom(const Query& query, DeviceDescriptions& descriptions) {
  if (query.Size() > kMaxDeviceDescriptions) {
    query.SetErr(Errorf("Too many device descriptions: {}", query.Size()));
  }
  descriptions.reserve(query.Size());
  for (size_t i = 0; i < query.Size(); ++i) {  // An error makes the size zero.
    ReadFrom(query.Idx(i), descriptions.emplace_back());
  }
}

void ReadFrom(const Query& query, ParameterDescription& description) {
  description.type = query.TryKey("TYPE").String();
  description.operations = query.TryKey("OPERATIONS").Int();
  description.flags = query.TryKey("FLAGS").Int();
  description.default_value = query.TryKey("DEFAULT").Any();
  description.min = query.TryKey("MIN").Any();
  description.max = query.TryKey("MAX").Any();
  description.unit = query.TryKey("UNIT").String();
  description.tab_order = query.TryKey("TAB_ORDER").Int();
  description.control = query.TryKey("CONTROL").String();
  description.id = query.TryKey("ID").String();
  if (description.type == "ENUM") {
    description.value_list = query.TryKey("VALUE_LIST").Strings();
  } else if (HasSpecialValues(description)) {
    for (const Query& element : query.TryKey("SPECIAL").Slice()) {
      SpecialValue& special = description.special.emplace_back();
      special.id = element.Key("ID").String();
      const Query value = element.Key("VALUE");
      special.value = description.type == "FLOAT" ? any::Value(value.Float64()) : value.Int();
    }
  }
}

void ReadFrom(const Query& query, ParamsetDescription& description) {
  for (const auto& [name, member] : query.Map()) {
    ParameterDescription parameter;
    ReadFrom(member, parameter);
    if (!query.Err()) {
      return;
    }
    description.insert_or_assign(std::string(name), std::move(parameter));
  }
}

void ReadFrom(const Query& query, any::Map& paramset) {
  for (const auto& [name, member] : query.Map()) {
    paramset.insert_or_assign(std::string(name), member.Any());
  }
}

Value ToValue(const DeviceDescription& description) {
  const Overloaded convert{
      [](const std::string& text) { return NewString(text); },
      [](std::int64_t number) { return NewInt(number); },
      [](const std::vector<std::string>& texts) { return NewStrings(texts); },
  };
  Members members;
  members.reserve(kDeviceFields.size());
  for (const auto& [key, member] : kDeviceFields) {
    members.push_back(
        {std::string(key),
         std::visit([&](auto pointer) { return convert(description.*pointer); }, member)});
  }
  return Value(std::move(members));
}

Value ToValue(const DeviceDescriptions& descriptions) {
  Values elements;
  for (const DeviceDescription& description : descriptions) {
    elements.push_back(ToValue(description));
  }
  return Value(std::move(elements));
}

Result<Value> ToValue(const ParameterDescription& description) {
  ASSIGN_OR_RETURN(const Value default_value, xmlrpc::NewValue(description.default_value));
  ASSIGN_OR_RETURN(const Value min, xmlrpc::NewValue(description.min));
  ASSIGN_OR_RETURN(const Value max, xmlrpc::NewValue(description.max));
  Members members{
      {"TYPE", NewString(description.type)},
      {"OPERATIONS", NewInt(description.operations)},
      {"FLAGS", NewInt(description.flags)},
      {"DEFAULT", default_value},
      {"MIN", min},
      {"MAX", max},
      {"UNIT", NewString(description.unit)},
      {"TAB_ORDER", NewInt(description.tab_order)},
      {"CONTROL", NewString(description.control)},
      {"ID", NewString(description.id)},
  };
  if (description.type == "ENUM") {
    members.push_back({"VALUE_LIST", NewStrings(description.value_list)});
  } else if (HasSpecialValues(description)) {
    ASSIGN_OR_RETURN(Value special, SpecialToValue(description.special));
    members.push_back({"SPECIAL", std::move(special)});
  }
  return Value(std::move(members));
}

Result<Value> ToValue(const ParamsetDescription& description) {
  Members members;
  for (const auto& [name, parameter] : description) {
    ASSIGN_OR_RETURN(Value value, ToValue(parameter));
    members.push_back({name, std::move(value)});
  }
  return Value(std::move(members));
}

}  // namespace ostrel::ccu::itf

#include "vmodel/config_update.h"

#include <array>
#include <initializer_list>
#include <string>
#include <utility>

#include "lib/json/decode.h"
#include "lib/json/node.h"
#include "lib/text/number.h"
#include "rtcfg/check.h"
#include "rtcfg/codec.h"

// The value is read as the configuration file is, so that a body means the same in both: keys
// match without regard to case, and each field is taken as the file's reader takes it. A write
// requires more keys than the file, and reads a few fields by rules of its own.
namespace ostrel::vmodel {
namespace {

// The nodes of one value share its first error, which comes before any that follows from the zero
// values that the nodes then give.
Result<> Require(const json::Node& object, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    if (!object.Has(name)) {
      RETURN_IF_ERROR(object.Err());
      return Errorf("field not found: {}", name);
    }
  }
  return object.Err();
}

Result<> UpdateCCU(const json::Node& section, rtcfg::Config& config) {
  RETURN_IF_ERROR(Require(section, {"Interfaces"}));
  rtcfg::List<ccu::itf::Type> interfaces;
  interfaces.Reset();
  rtcfg::DecodePart(section.Field("Interfaces"), interfaces);
  RETURN_IF_ERROR(section.Err());
  config.ccu.interfaces = std::move(interfaces);
  return {};
}

Result<rtcfg::User> ReadUser(std::string_view key, const json::Node& entry) {
  RETURN_IF_ERROR(Require(entry, {"Identifier", "Active"}));
  rtcfg::User user{.identifier = entry.Field("Identifier").String(),
                   .active = entry.Field("Active").Bool(),
                   .description = entry.Field("Description").String(),
                   .password = entry.Field("Password").String(),
                   .encrypted_password = entry.Field("EncryptedPassword").String()};
  RETURN_IF_ERROR(entry.Err());
  if (user.identifier != key) {
    return Errorf("User identifier mismatches: {}", user.identifier);
  }
  if (!user.password.empty()) {
    if (const auto hashed = user.SetPassword(user.password); !hashed) {
      return Errorf("Invalid password for user {}: {}", user.identifier, hashed.error());
    }
  }
  if (user.encrypted_password.empty()) {
    return Errorf("No password provided for user: {}", user.identifier);
  }
  // Taken as it is, the hash would shut the user out, and with the last active user everyone.
  if (const auto checked = rtcfg::CheckHash(user.encrypted_password); !checked) {
    return Errorf("Invalid EncryptedPassword for user {}: {}", user.identifier, checked.error());
  }
  user.AddPermission({.identifier = "all",
                      .description = "All permissions",
                      .endpoint = rtcfg::kEndpointKelo | rtcfg::kEndpointMQTT,
                      .kind = rtcfg::kAllKinds});
  return user;
}

Result<> UpdateUsers(const json::Node& section, rtcfg::Config& config) {
  config.users.Reset();
  for (const auto& [key, entry] : section.Members()) {
    ASSIGN_OR_RETURN(const rtcfg::User user, ReadUser(key, entry));
    config.AddUser(user);
  }
  return section.Err();
}

Result<> UpdateLogging(const json::Node& section, rtcfg::Config& config) {
  const std::string name = section.Field("Level").String();
  RETURN_IF_ERROR(section.Err());
  if (name.empty()) {
    return {};
  }
  const auto level = logging::ParseLogLevel(name);
  if (!level) {
    return Errorf("Invalid logging level: {}", name);
  }
  config.logging.level = *level;
  logging::SetLevel(*level);
  return {};
}

Result<rtcfg::Device> ReadDevice(std::string_view key, const json::Node& entry) {
  RETURN_IF_ERROR(Require(entry, {"Address", "HMType", "Channels"}));
  for (const json::Node& channel : entry.Field("Channels").Elements()) {
    RETURN_IF_ERROR(Require(channel, {"Kind", "MasterParamset"}));
  }
  rtcfg::Device device;
  rtcfg::DecodePart(entry, device);
  RETURN_IF_ERROR(entry.Err());
  RETURN_IF_ERROR(rtcfg::CheckDevice(key, device));
  return device;
}

// A number, cut towards zero, where the file takes only an integer.
Result<std::int64_t> ReadSerialNo(const json::Node& field) {
  const any::Value number = field.Dynamic();
  if (number.IsNull()) {
    return 0;
  }
  const auto* value = number.As<double>();
  if (value == nullptr) {
    return Error("json: VirtualDevices.NextSerialNo is not a number");
  }
  const auto serial_no = text::TruncateToInt(*value);
  if (!serial_no) {
    return Error("json: VirtualDevices.NextSerialNo is beyond a 64-bit integer");
  }
  return *serial_no;
}

Result<> UpdateVirtualDevices(const json::Node& section, rtcfg::Config& config) {
  RETURN_IF_ERROR(Require(section, {"Enable", "NextSerialNo", "Devices"}));
  rtcfg::VirtualDevices& settings = config.virtual_devices;
  settings.enable = section.Field("Enable").Bool();
  RETURN_IF_ERROR(section.Err());
  ASSIGN_OR_RETURN(settings.next_serial_no, ReadSerialNo(section.Field("NextSerialNo")));
  settings.devices.Reset();
  for (const auto& [key, entry] : section.Field("Devices").Members()) {
    ASSIGN_OR_RETURN(settings.devices[key], ReadDevice(key, entry));
  }
  RETURN_IF_ERROR(section.Err());
  // The CCU would be sent only the first, and the file would keep both.
  if (const auto shared = rtcfg::FindSharedAddresses(settings.devices); !shared.empty()) {
    return shared.front();
  }
  return {};
}

struct Section {
  std::string_view key;
  Result<> (*update)(const json::Node&, rtcfg::Config&);
};

constexpr auto kSections = std::to_array<Section>({
    {"CCU", UpdateCCU},
    {"Users", UpdateUsers},
    {"Logging", UpdateLogging},
    {"VirtualDevices", UpdateVirtualDevices},
});

}  // namespace

Result<rtcfg::Config> UpdateConfig(rtcfg::Config config, const any::Value& value) {
  if (!value.Is<any::Map>()) {
    return Error("not a map");
  }
  const json::Literal document = json::ToLiteral(value);
  const json::Node root(document);
  for (const auto& [key, update] : kSections) {
    if (root.Has(key)) {
      RETURN_IF_ERROR(update(root.Field(key), config));
    }
    RETURN_IF_ERROR(root.Err());
  }
  return config;
}

}  // namespace ostrel::vmodel

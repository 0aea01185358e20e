#include "vmodel/config_update.h"

#include <array>
#include <string>
#include <utility>

#include "lib/any/query.h"
#include "lib/text/number.h"
#include "rtcfg/check.h"

namespace ostrel::vmodel {
namespace {

// An error of the queries comes before any that follows from the zero values they then give.
template <typename Enum>
Result<Enum> ReadName(const any::Query& query, Result<Enum> (*parse)(std::string_view)) {
  const std::string name = query.String();
  RETURN_IF_ERROR(query.Err());
  return parse(name);
}

Result<> UpdateCCU(const any::MapQuery& section, rtcfg::Config& config) {
  ccu::itf::Types types;
  for (const any::Query& name : section.Key("Interfaces").Slice()) {
    ASSIGN_OR_RETURN(types.emplace_back(), ReadName(name, ccu::itf::ParseType));
  }
  config.ccu.interfaces = std::move(types);
  return {};
}

Result<rtcfg::User> ReadUser(std::string_view key, const any::MapQuery& entry) {
  rtcfg::User user{.identifier = entry.Key("Identifier").String(),
                   .active = entry.Key("Active").Bool(),
                   .description = entry.TryKey("Description").String(),
                   .password = entry.TryKey("Password").String(),
                   .encrypted_password = entry.TryKey("EncryptedPassword").String()};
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
  user.AddPermission({.identifier = "all",
                      .description = "All permissions",
                      .endpoint = rtcfg::kEndpointKelo | rtcfg::kEndpointMQTT,
                      .kind = rtcfg::kAllKinds});
  return user;
}

Result<> UpdateUsers(const any::MapQuery& section, rtcfg::Config& config) {
  config.users.Reset();
  for (const auto& [key, entry] : section.Wrap()) {
    ASSIGN_OR_RETURN(const rtcfg::User user, ReadUser(key, entry.Map()));
    config.AddUser(user);
  }
  return {};
}

Result<> UpdateLogging(const any::MapQuery& section, rtcfg::Config& config) {
  const std::string name = section.TryKey("Level").String();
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

Result<rtcfg::Channel> ReadChannel(const any::MapQuery& entry) {
  rtcfg::Channel channel;
  ASSIGN_OR_RETURN(channel.kind, ReadName(entry.Key("Kind"), rtcfg::ParseChannelKind));
  channel.master_paramset.Reset();
  for (const auto& [id, value] : entry.Key("MasterParamset").Map().Wrap()) {
    channel.master_paramset[id] = value.Unwrap();
  }
  return channel;
}

Result<rtcfg::Device> ReadDevice(std::string_view key, const any::MapQuery& entry) {
  rtcfg::Device device{.address = entry.Key("Address").String(),
                       .hm_type = entry.Key("HMType").String()};
  device.channels.Reset();
  for (const any::Query& channel : entry.Key("Channels").Slice()) {
    ASSIGN_OR_RETURN(device.channels.emplace_back(), ReadChannel(channel.Map()));
  }
  RETURN_IF_ERROR(entry.Err());
  RETURN_IF_ERROR(rtcfg::CheckDevice(key, device));
  return device;
}

Result<> UpdateVirtualDevices(const any::MapQuery& section, rtcfg::Config& config) {
  rtcfg::VirtualDevices& settings = config.virtual_devices;
  settings.enable = section.Key("Enable").Bool();
  const auto serial_no = text::TruncateToInt(section.Key("NextSerialNo").Float64());
  if (!serial_no) {
    return Error("not an int64");
  }
  settings.next_serial_no = *serial_no;
  settings.devices.Reset();
  for (const auto& [key, entry] : section.Key("Devices").Map().Wrap()) {
    ASSIGN_OR_RETURN(settings.devices[key], ReadDevice(key, entry.Map()));
  }
  return {};
}

struct Section {
  std::string_view key;
  Result<> (*update)(const any::MapQuery&, rtcfg::Config&);
};

constexpr auto kSections = std::to_array<Section>({
    {"CCU", UpdateCCU},
    {"Users", UpdateUsers},
    {"Logging", UpdateLogging},
    {"VirtualDevices", UpdateVirtualDevices},
});

}  // namespace

Result<rtcfg::Config> UpdateConfig(rtcfg::Config config, const any::Value& value) {
  const auto* map = value.As<any::Map>();
  if (map == nullptr) {
    return Error("not a map");
  }
  const any::MapQuery sections(*map);
  for (const auto& [key, update] : kSections) {
    if (sections.Has(key)) {
      RETURN_IF_ERROR(update(sections.Key(key).Map(), config));
    }
  }
  RETURN_IF_ERROR(sections.Err());
  return config;
}

}  // namespace ostrel::vmodel

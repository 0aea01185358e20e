/*
 * Moves MASTER values between a channel and its entry in the configuration. Both directions find
 * the entry with one helper, by the channel's parent address and index, and do nothing more if it
 * is missing. Loading walks the stored values and sets the parameters of the same names, while
 * storing walks the names in a put and reads the values from the parameters.
 */
#include "virtdev/master_values.h"

#include <algorithm>

#include "virtdev/log.h"

namespace ostrel::virtdev {
namespace {

namespace vdevices = ccu::itf::vdevices;

// `Entry` is rtcfg::Channel, as constant as `config` is. Null if there is none.
template <typename Entry>
Entry* ChannelConfig(auto& config, const ccu::itf::DeviceDescription& channel) {
  auto& devices = config.virtual_devices.devices;
  // Compares the address inside each device entry and not the key of the map.
  const auto device = std::ranges::find_if(
      devices, [&](const auto& entry) { return entry.second.address == channel.parent; });
  if (device == devices.end()) {
    kLog.Error("Virtual device {} not found in config", channel.parent);
    return nullptr;
  }
  // Channel 0 is the maintenance channel, which has no entry.
  auto& channels = device->second.channels;
  if (channel.index < 1 || channel.index > std::ssize(channels)) {
    kLog.Error("Virtual device channel {} not found in config", channel.address);
    return nullptr;
  }
  // The check above keeps the index between 1 and the size, so channel 3 of three reads element 2.
  return &channels[static_cast<size_t>(channel.index - 1)];
}

}  // namespace

void LoadMasterParamset(const rtcfg::Config& config, vdevices::Channel& channel) {
  const auto* entry = ChannelConfig<const rtcfg::Channel>(config, channel.Description());
  if (entry == nullptr) {
    return;
  }
  const std::string& address = channel.Address();
  for (const auto& [id, value] : entry->master_paramset) {
    const auto parameter = channel.MasterParamset().FindParameter(id);
    if (!parameter) {
      kLog.Error("Master parameter {}.{} in config not found in device", address, id);
      continue;
    }
    kLog.Debug("Setting master parameter {}.{} from config: {}", address, id, value);
    // A refused value is logged and the loop goes on, so a bad entry costs only its own parameter.
    if (const auto set = (*parameter)->InternalSetValue(value); !set) {
      kLog.Error("Setting master parameter {}.{} to value {} failed: {}", address, id, value,
                 set.error());
    }
  }
}

void StoreMasterParamset(rtcfg::Config& config, vdevices::Channel& channel, const any::Map& put) {
  auto* entry = ChannelConfig<rtcfg::Channel>(config, channel.Description());
  if (entry == nullptr) {
    return;
  }
  for (const auto& [id, sent] : put) {
    const auto parameter = channel.MasterParamset().FindParameter(id);
    if (!parameter) {
      continue;  // A put that names one fails before it is stored.
    }
    // Takes what the parameter holds and not what was sent, so the record agrees with the channel.
    // This relies on the put having been applied already.
    const any::Value value = (*parameter)->Value();
    kLog.Debug("Storing master parameter {}.{} in config: {}", channel.Address(), id, value);
    entry->master_paramset[id] = value;
  }
}

}  // namespace ostrel::virtdev

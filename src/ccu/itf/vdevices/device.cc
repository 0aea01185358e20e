#include "ccu/itf/vdevices/device.h"

#include "lib/text/number.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

constexpr ParameterSpec kInstallTest{"INSTALL_TEST", ValueType::kAction, kWrite,
                                     kVisible | kInternal, kAnyBool};

}  // namespace

Channel::Channel(const ChannelSpec& spec, const DeviceDescription& device,
                 EventPublisher& publisher)
    : Owner({.type = std::string(spec.type),
             .address = fmt::format("{}:{}", device.address, device.children.size()),
             .parent = device.address,
             .parent_type = device.type,
             .index = std::ssize(device.children),
             .paramsets = {"MASTER", "VALUES"},
             .version = 1,
             .flags = spec.flags}),
      values_({.address = Address(), .publisher = &publisher}) {
  values_.Add(kInstallTest);
  for (const ParameterSpec& parameter : spec.values) {
    values_.Add(parameter);
  }
  for (const ParameterSpec& parameter : spec.master) {
    MasterParamset().Add(parameter);
  }
}

Device::Device(std::string address, std::string type, EventPublisher& publisher)
    : Owner({.type = std::move(type),
             .address = std::move(address),
             .paramsets = {"MASTER"},
             .version = 1,
             .flags = kVisible}),
      publisher_(publisher) {}

Channel& Device::AddChannel(const ChannelSpec& spec) {
  channels_.push_back(std::make_unique<Channel>(spec, Description(), publisher_));
  AddChild(channels_.back()->Address());
  return *channels_.back();
}

Result<Channel*> Device::FindChannel(std::string_view id) const {
  const auto number = text::ParseInt(id);
  if (!number || *number < 0 || *number >= std::ssize(channels_)) {
    return Errorf("Channel in device {} not found: {}", Address(), id);
  }
  return channels_[static_cast<size_t>(*number)].get();
}

void Device::Dispose() const {
  for (const auto& channel : channels_) {
    channel->Dispose();
  }
}

}  // namespace ostrel::ccu::itf::vdevices

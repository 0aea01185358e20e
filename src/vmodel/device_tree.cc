/*
 * Maintains the levels below "device": devices, their channels, and the parameters of those, with
 * a parameter set below a device or channel that lists one. Changes start at the collection and
 * look up one level after the other by the parts of the address, so a device has to be there
 * before its channels. Objects are put into the tree before their content is complete, and readers
 * can see them while they fill.
 */
#include "vmodel/device_tree.h"

#include <string>
#include <utility>

#include "vmodel/log.h"
#include "vmodel/parameter.h"
#include "vmodel/paramset.h"

namespace ostrel::vmodel {
namespace {

namespace itf = ccu::itf;
namespace model = kelo::model;

// The entries of this set become parameters of the channel one by one, while the set named
// Paramset::kID becomes a single item.
constexpr std::string_view kValues = "VALUES";

// The owner may be a device or a channel and comes as their common base, so its address and client
// are passed along.
void AddParamset(model::Domain& owner, const char* owner_role, const std::string& address,
                 itf::RegisteredClient& client) {
  kDeviceLog.Debug("Creating parameter set: {}", Paramset::kID);
  model::PutItem<Paramset>(owner, owner_role, address, client);
}

}  // namespace

// Devices keep a reference to `environment_`, which is why it is a member and is built before the
// collection. The identifier "device" is also the first step in the walk of Directory to a real
// channel, so the two must stay the same.
DeviceTree::DeviceTree(model::ChangeableCollection& root, const ccu::script::ReGaDOM& rega_dom,
                       const model::Service& tree, conc::Clock::duration pause)
    : pause_(pause),
      environment_{.directory = {rega_dom, tree}, .script_client = rega_dom.ScriptClient()},
      devices_(model::PutItem<model::Domain>(root,
                                             model::BasicObject{.identifier = "device",
                                                                .title = "Devices",
                                                                .description = "CCU Devices",
                                                                .collection_role = "root"},
                                             "device")) {}

void DeviceTree::AddDevice(const itf::DeviceDescription& description,
                           const std::shared_ptr<itf::RegisteredClient>& client) {
  // Replacing a known device drops its channels as well. They come back only through AddChannel.
  const auto device = model::PutItem<Device>(*devices_, description, client, environment_);
  // Other names are passed over, "VALUES" included, as a device gets no parameters of its own.
  for (const std::string& name : description.paramsets) {
    if (name == Paramset::kID) {
      AddParamset(*device, "device", description.address, *client);
    }
  }
}

void DeviceTree::AddChannel(const conc::Context& context,
                            const itf::DeviceDescription& description) {
  kDeviceLog.Debug("Creating channel: {}", description.address);
  // For "ABC0000001:3" this is "ABC0000001", the identifier of the device in the collection.
  const std::string_view device_address = itf::SplitAddress(description.address).device;
  const auto device = FindDevice(device_address);
  if (!device) {
    kDeviceLog.Error("Device for channel not found: {}", device_address);
    return;
  }
  const auto channel = model::PutItem<Channel>(*device, description);
  for (const std::string& name : description.paramsets) {
    // Asked before each set, as the one before may have taken a remote call. A stop leaves the
    // channel in the tree with what it has so far.
    if (context.IsDone()) {
      return;
    }
    if (name == kValues) {
      AddParameters(context, *channel);
    } else if (name == Paramset::kID) {
      AddParamset(*channel, "channel", description.address, device->Client());
    }
  }
}

void DeviceTree::AddParameters(const conc::Context& context, Channel& channel) const {
  // The client's own calls fail from the interconnector's stop on, which comes before this task's.
  auto parameters =
      channel.Client().WithContext(context).GetParamsetDescription(channel.Address(), kValues);
  // A call that fails because the task is being stopped is no error, so it is not logged as one.
  if (!parameters) {
    if (!context.IsDone()) {
      kDeviceLog.Error("Retrieving parameter set description failed: {}", parameters.error());
    }
    return;
  }
  // The parameters are put only after the pause, so a stop during it leaves the channel without
  // them.
  if (!context.Sleep(pause_)) {
    return;
  }
  for (auto& [name, parameter] : *parameters) {
    // The identifier must match the value key of later events. An entry "STATE" with an empty ID
    // therefore gets the ID "STATE".
    if (parameter.id.empty()) {
      parameter.id = name;
    }
    kDeviceLog.Debug("Creating parameter: {}", parameter.id);
    model::PutItem<Parameter>(channel, std::move(parameter));
  }
}

void DeviceTree::DeleteDevice(std::string_view address) {
  kDeviceLog.Debug("Deleting device: {}", address);
  if (!devices_->RemoveItem(address)) {
    kDeviceLog.Warning("Deletion of device failed, device not found: {}", address);
  }
}

void DeviceTree::DeleteChannel(std::string_view address) {
  kDeviceLog.Debug("Deleting channel: {}", address);
  const itf::AddressParts parts = itf::SplitAddress(address);
  // Within its device a channel goes by its own part of the address: "ABC0000001:3" removes the
  // item "3" of "ABC0000001".
  if (const auto device = FindDevice(parts.device); !device) {
    kDeviceLog.Warning("Deletion of channel failed, device not found: {}", parts.device);
  } else if (!device->RemoveItem(parts.channel)) {
    kDeviceLog.Warning("Deletion of channel failed, channel not found: {}", address);
  }
}

// Events for objects that are not in the tree are dropped with a debug message only, at whichever
// level the walk ends.
void DeviceTree::UpdateValue(std::string_view address, std::string_view value_key,
                             any::Value value) {
  const itf::AddressParts parts = itf::SplitAddress(address);
  const auto device = FindDevice(parts.device);
  if (!device) {
    kDeviceLog.Debug("Device for event not found: {}", parts.device);
    return;
  }
  // A device can also hold a parameter set, so the type has to be checked and not just the
  // presence of an item.
  const auto channel = device->Item(parts.channel).As<Channel>();
  if (!channel) {
    kDeviceLog.Debug("Channel for event not found: {}", address);
    return;
  }
  const auto parameter = channel->Item(value_key).As<Parameter>();
  if (!parameter) {
    kDeviceLog.Debug("Parameter for event not found: {}.{}", address, value_key);
    return;
  }
  // Logged before the move, after which the content of `value` can no longer be relied on.
  kDeviceLog.Debug("Updating PV of {}.{} to {}", address, value_key, value);
  parameter->UpdatePV(std::move(value));
}

// Empty if there is no such item, which callers have to check.
model::Handle<Device> DeviceTree::FindDevice(std::string_view address) const {
  return devices_->Item(address).As<Device>();
}

}  // namespace ostrel::vmodel

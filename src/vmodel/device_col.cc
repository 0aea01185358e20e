/*
 * Turns the callbacks of the interface processes into changes of the device tree. A callback
 * stores its arguments in a notification, pushes it and reports success at once. The task that
 * Start creates pops the notifications in order and is the only one here to touch the tree, which
 * allows just one changing thread. What is pushed before Start waits in the queue.
 */
#include "vmodel/device_col.h"

#include <utility>
#include <variant>

#include "lib/conc/daemon.h"
#include "lib/overloaded.h"
#include "lib/text/strings.h"
#include "vmodel/log.h"

namespace ostrel::vmodel {
namespace {

namespace itf = ccu::itf;

// True for the empty address too would be wrong here: it has no colon, so IsDevice has to rule it
// out by itself.
bool HasChannel(std::string_view address) { return text::Contains(address, ":"); }

// The CCU's built-in device and its channels have the empty address, which is neither of the two.
// No path could lead to such an object, and a link to it would lead back to its collection.
bool IsDevice(std::string_view address) { return !address.empty() && !HasChannel(address); }

bool IsChannel(std::string_view address) { return !itf::SplitAddress(address).channel.empty(); }

}  // namespace

void DeviceCol::Start(const itf::Interconnector& interconnector) {
  kDeviceLog.Info("Starting notification handler");
  task_ = conc::DaemonFunc([this, &interconnector](const conc::Context& context) {
    Run(context, interconnector);
    kDeviceLog.Debug("Stopping notification handler");
  });
}

Result<> DeviceCol::Event(std::string_view /*interface_id*/, std::string_view address,
                          std::string_view value_key, const any::Value& value) {
  // The views may end with the callback, so the notification owns copies.
  notifications_.Push(ValueEvent{std::string(address), std::string(value_key), value});
  return {};
}

Result<> DeviceCol::NewDevices(std::string_view interface_id,
                               itf::DeviceDescriptions descriptions) {
  notifications_.Push(Announcement{std::string(interface_id), std::move(descriptions)});
  return {};
}

Result<> DeviceCol::DeleteDevices(std::string_view /*interface_id*/,
                                  std::vector<std::string> addresses) {
  notifications_.Push(Deletion{std::move(addresses)});
  return {};
}

void DeviceCol::Run(const conc::Context& context, const itf::Interconnector& interconnector) {
  // An event is taken by mutable reference, so that its value can be moved into the tree. After a
  // loss, cached values may lack their latest event, so all of them are dropped and the next reads
  // ask the CCU.
  const Overloaded apply{
      [&](const Announcement& announcement) { Apply(context, interconnector, announcement); },
      [&](const Deletion& deletion) { Apply(deletion); },
      [&](ValueEvent& event) { Apply(event); },
      [&](Loss /*loss*/) { devices_.ForgetValues(); },
  };
  // Pop returns nothing once the context is cancelled, which ends the loop and leaves the
  // remaining notifications unapplied.
  while (auto notification = notifications_.Pop(context)) {
    conc::RunGuarded([&] { std::visit(apply, *notification); });
  }
}

void DeviceCol::Apply(const conc::Context& context, const itf::Interconnector& interconnector,
                      const Announcement& announcement) {
  const auto client = interconnector.Client(announcement.interface_id);
  // Devices go first, as AddChannel gives up on a channel whose device is not in the tree. The
  // list may therefore name them in any order.
  for (const itf::DeviceDescription& description : announcement.descriptions) {
    if (!IsDevice(description.address)) {
      continue;
    }
    kDeviceLog.Debug("Creating device: {}", description.address);
    // Only devices need the client, as channels use that of their device. An unknown interface
    // ends the whole announcement here, before its channels.
    if (!client) {
      kDeviceLog.Error("Invalid interface ID in callback: {}", announcement.interface_id);
      return;
    }
    devices_.AddDevice(description, *client);
  }
  for (const itf::DeviceDescription& description : announcement.descriptions) {
    // Adding a channel can involve a remote call and a pause, so a stop skips the channels that
    // are left.
    if (IsChannel(description.address) && !context.IsDone()) {
      devices_.AddChannel(context, description);
    }
  }
}

// Unlike in an announcement, every address here is a device's or a channel's, so that one that
// matches nothing is logged.
void DeviceCol::Apply(const Deletion& deletion) {
  // Channels go first: deleting a device takes its channels along, and their own deletion would
  // then log a warning.
  for (const std::string& address : deletion.addresses) {
    if (HasChannel(address)) {
      devices_.DeleteChannel(address);
    }
  }
  for (const std::string& address : deletion.addresses) {
    if (!HasChannel(address)) {
      devices_.DeleteDevice(address);
    }
  }
}

void DeviceCol::Apply(ValueEvent& event) {
  if (HasChannel(event.address)) {
    // Parameters of the tree sit below channels only, so an address without a channel has nothing
    // to update.
    devices_.UpdateValue(event.address, event.value_key, std::move(event.value));
  } else {
    kDeviceLog.Warning("Device should not send event: {}", event.address);
  }
}

}  // namespace ostrel::vmodel

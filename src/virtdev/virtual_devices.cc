/*
 * Runs the virtual devices that the configuration lists. Start enters the service in the CCU's
 * interface list, builds the devices and then opens the RPC path; SynchronizeDevices brings the
 * container in line with a configuration; Stop closes the handler and disposes of the devices. A
 * deletion reported by the handler goes the other way, through RemoveFromConfig into the store.
 */
#include "virtdev/virtual_devices.h"

#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "ccu/itf/vdevices/catalogue.h"
#include "ccu/itf/vdevices/interface_list.h"
#include "ccu/itf/xmlrpc/handler.h"
#include "virtdev/kinds.h"
#include "virtdev/log.h"

namespace ostrel::virtdev {
namespace {

namespace vdevices = ccu::itf::vdevices;

constexpr std::string_view kPath = "/RPC3";

}  // namespace

// The order of the members in the class matters: the handler takes `devices_`, and `publisher_`
// takes the handler. The container's callback uses `handler_`, which is built after it, so it must
// not run during construction.
VirtualDevices::VirtualDevices(Settings settings, rtcfg::Store& store, http::Mux& mux,
                               mqtt::Server& server, vdevices::EventPublisher& publisher)
    : interface_list_(std::move(settings.interface_list)),
      store_(store),
      mux_(mux),
      server_(server),
      devices_([this] { handler_.Synchronize(); }),
      handler_({.ccu_addr = std::move(settings.ccu_addr),
                .deletion_notifier = std::bind_front(&VirtualDevices::RemoveFromConfig, this),
                .registrations_file = std::move(settings.registrations_file),
                .retries = settings.retries,
                .save = settings.save},
               devices_),
      publisher_(handler_, publisher) {
  dispatcher_.AddSystemMethods();
  dispatcher_.AddDeviceLayer(handler_);
}

Result<> VirtualDevices::Start(const rtcfg::Config& config) {
  kLog.Info("Starting virtual devices");
  // Set before the first step that can fail, so that Stop also clears up after a Start that
  // returned an error.
  running_ = true;
  // An entry that names an address that no call could reach would replace one that works.
  const auto url = vdevices::InterfaceURL(config.ccu.address, config.http.port, kPath);
  // A failure to build the URL or to change the list ends up in `listed` and is only logged; the
  // start goes on.
  const auto listed = url ? vdevices::AddToInterfaceList(
                                interface_list_, {.name = "Ostrel", .url = *url, .info = "Ostrel"})
                          : Result<>(url.error());
  if (!listed) {
    kLog.Error("Adding Ostrel device layer to CCU interface list failed: {}", listed.error());
  }
  // The devices come first: a CCU that registered earlier would be told to delete the missing ones.
  SynchronizeDevices(config);
  RETURN_IF_ERROR(mux_.Handle(kPath, ccu::itf::xmlrpc::NewHandler(dispatcher_)));
  handler_.Resume();
  return {};
}

void VirtualDevices::Stop() {
  // Makes a second call, or the destructor after an explicit Stop, do nothing.
  if (std::exchange(running_, false)) {
    kLog.Debug("Stopping virtual device handler");
    handler_.Close();
    kLog.Debug("Shutting down virtual devices");
    devices_.Dispose();
  }
}

// `missing` starts with every configured address and loses those that already run. With A and B
// configured and B and C running, B is kept, C is removed, and A remains to be created. The set
// holds views into `config`, which must not change meanwhile.
void VirtualDevices::SynchronizeDevices(const rtcfg::Config& config) {
  // An entry's key may be anything: only its address counts.
  std::set<std::string_view> missing;
  for (const auto& [key, entry] : config.virtual_devices.devices) {
    missing.insert(entry.address);
  }
  for (const auto& device : devices_.Devices()) {
    if (missing.erase(device->Address()) == 0) {
      kLog.Info("Removing virtual device: {}", device->Address());
      if (const auto removed = devices_.RemoveDevice(device->Address()); !removed) {
        kLog.Error("Remove of virtual device {} failed: {}", device->Address(), removed.error());
      }
    }
  }
  // Of entries that share an address, the first is served, as the configuration's reader says.
  for (const auto& [key, entry] : config.virtual_devices.devices) {
    // This also takes the address out, so a second entry with it is skipped, even if creating the
    // first one fails.
    if (missing.erase(entry.address) > 0) {
      kLog.Info("Creating virtual device {} with {} channel(s)", entry.address,
                entry.channels.size());
      if (const auto created = CreateDevice(config, entry); !created) {
        kLog.Error("Creation of virtual device {} failed: {}", entry.address, created.error());
      }
    }
  }
}

Result<> VirtualDevices::CreateDevice(const rtcfg::Config& config, const rtcfg::Device& entry) {
  const auto device = std::make_shared<vdevices::Device>(entry.address, entry.hm_type, publisher_);
  device->AddChannel(vdevices::kMaintenanceChannel);
  for (const rtcfg::Channel& channel_entry : entry.channels) {
    const KindInfo& kind = Info(channel_entry.kind);
    vdevices::Channel& channel = device->AddChannel(kind.channel);
    if (kind.prepare != nullptr) {
      kind.prepare(channel);
    }
    if (kind.link != nullptr) {
      Link::Attach(kind.link, device, channel, server_, store_, config);
    }
    kLog.Debug("Created {} channel: {}", kind.name, channel.Address());
  }
  if (const auto added = devices_.AddDevice(device); !added) {
    // The container did not take the device, so Stop would not reach it, and links may already be
    // attached.
    device->Dispose();
    return Errorf("Registration failed: {}", added.error());
  }
  return {};
}

// Called by the handler for a deletion. It updates the store itself, so the caller must not hold
// the store's lock. All entries with the address go, whatever their keys, or the next
// synchronization could create the device again from one that stayed.
void VirtualDevices::RemoveFromConfig(std::string_view address) {
  store_.Update([&](rtcfg::Config& config) {
    const auto has_address = [&](const auto& entry) { return entry.second.address == address; };
    if (std::erase_if(config.virtual_devices.devices, has_address) > 0) {
      kLog.Info("Removing virtual device: {}", address);
    } else {
      kLog.Error("Unknown device deleted by CCU: {}", address);
    }
  });
}

}  // namespace ostrel::virtdev

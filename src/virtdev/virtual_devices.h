#pragma once

#include <string>
#include <string_view>

#include "ccu/itf/dispatcher.h"
#include "ccu/itf/vdevices/container.h"
#include "ccu/itf/vdevices/event_publisher.h"
#include "ccu/itf/vdevices/handler.h"
#include "lib/http/mux.h"
#include "lib/result.h"
#include "mqtt/server.h"
#include "rtcfg/store.h"

namespace ostrel::virtdev {

// Keeps the virtual devices in step with the configuration, and serves them to the CCU at "/RPC3".
// Start and Stop belong to the owner's thread. Where a method takes `config`, that is the store's
// record, and the caller holds the store's lock.
class VirtualDevices {
 public:
  struct Settings {
    std::string ccu_addr;
    std::string interface_list;      // The path of the CCU's list of interface processes.
    std::string registrations_file;  // Where the logic layers' registrations outlast a restart.
    ccu::itf::xmlrpc::RetryingCaller::Settings retries = ccu::itf::vdevices::kLogicLayerRetries;
    conc::SaveTimes save;  // Of the registrations.
  };

  // `publisher` hears of each event after the CCU's logic layers.
  VirtualDevices(Settings settings, rtcfg::Store& store, http::Mux& mux, mqtt::Server& server,
                 ccu::itf::vdevices::EventPublisher& publisher);
  ~VirtualDevices() { Stop(); }

  // Fails only if "/RPC3" is taken. The logic layers that were registered before are served again.
  Result<> Start(const rtcfg::Config& config);

  // "/RPC3" stays served, without devices.
  void Stop();

  // Removes and creates devices. One whose address stays is left as it is.
  void SynchronizeDevices(const rtcfg::Config& config);

  const ccu::itf::vdevices::Container& Devices() const { return devices_; }

 private:
  Result<> CreateDevice(const rtcfg::Config& config, const rtcfg::Device& entry);
  void RemoveFromConfig(std::string_view address);

  const std::string interface_list_;
  rtcfg::Store& store_;
  http::Mux& mux_;
  mqtt::Server& server_;
  ccu::itf::vdevices::Container devices_;
  ccu::itf::vdevices::Handler handler_;
  ccu::itf::vdevices::TeeEventPublisher publisher_;
  ccu::itf::Dispatcher dispatcher_;
  bool running_ = false;
};

}  // namespace ostrel::virtdev

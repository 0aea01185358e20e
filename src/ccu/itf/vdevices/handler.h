#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "ccu/itf/layers.h"
#include "ccu/itf/vdevices/container.h"
#include "ccu/itf/vdevices/event_publisher.h"
#include "ccu/itf/vdevices/servant.h"
#include "lib/conc/daemon.h"
#include "lib/conc/guarded.h"

namespace ostrel::ccu::itf::vdevices {

// The interface process of the devices in a container: it answers the calls of logic layers, and
// tells the registered ones of devices and events without ever waiting for them. Thread-safe.
class Handler final : public DeviceLayer, public EventPublisher {
 public:
  struct Settings {
    std::string ccu_addr;

    // Hears of a device that the CCU deletes, before it leaves the container. No lock is held.
    std::function<void(std::string_view address)> deletion_notifier;

    xmlrpc::RetryingCaller::Settings retries{.retry_count = 6,
                                             .retry_delay = std::chrono::seconds(20)};
  };

  Handler(Settings settings, Container& devices);

  // Has every logic layer told of the devices that have come and gone.
  void Synchronize();

  // Ends all callbacks, also those under way, and those to logic layers that register later.
  void Close();

  void PublishEvent(std::string_view address, std::string_view value_key,
                    const any::Value& value) override;

  Result<> Init(std::string_view receiver_url, std::string_view interface_id) override;
  Result<> Deinit(std::string_view receiver_url) override;
  Result<DeviceDescriptions> ListDevices() override { return devices_.Descriptions(); }
  Result<> DeleteDevice(std::string_view address, std::int64_t flags) override;
  Result<DeviceDescription> GetDeviceDescription(std::string_view address) override;
  Result<ParamsetDescription> GetParamsetDescription(std::string_view address,
                                                     std::string_view paramset_key) override;
  Result<any::Map> GetParamset(std::string_view address, std::string_view paramset_key) override;
  Result<> PutParamset(std::string_view address, std::string_view paramset_key,
                       const any::Map& paramset) override;
  Result<any::Value> GetValue(std::string_view address, std::string_view value_key) override;
  Result<> SetValue(std::string_view address, std::string_view value_key,
                    const any::Value& value) override;
  Result<bool> Ping(std::string_view caller_id) override;

 private:
  void Broadcast(const Servant::Command& command);

  const Settings settings_;
  Container& devices_;

  // By the URL as it was sent. Locked after the container and after any device or channel.
  conc::Guarded<std::map<std::string, std::shared_ptr<Servant>, std::less<>>> servants_;
  conc::DaemonPool tasks_;
};

}  // namespace ostrel::ccu::itf::vdevices

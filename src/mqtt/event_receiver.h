#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ccu/itf/layers.h"
#include "ccu/itf/vdevices/event_publisher.h"
#include "mqtt/server.h"

namespace ostrel::mqtt {

// Publishes the CCU's events below "device/status", and passes every callback on. Thread-safe.
class EventReceiver final : public ccu::itf::LogicLayer {
 public:
  EventReceiver(Server& server, LogicLayer& next) : server_(server), next_(next) {}

  Result<> Event(std::string_view interface_id, std::string_view address,
                 std::string_view value_key, const any::Value& value) override;

  Result<> NewDevices(std::string_view interface_id,
                      ccu::itf::DeviceDescriptions descriptions) override {
    return next_.NewDevices(interface_id, std::move(descriptions));
  }

  Result<> DeleteDevices(std::string_view interface_id,
                         std::vector<std::string> addresses) override {
    return next_.DeleteDevices(interface_id, std::move(addresses));
  }

  Result<> UpdateDevice(std::string_view interface_id, std::string_view address,
                        std::int64_t hint) override {
    return next_.UpdateDevice(interface_id, address, hint);
  }

  Result<> ReplaceDevice(std::string_view interface_id, std::string_view old_address,
                         std::string_view new_address) override {
    return next_.ReplaceDevice(interface_id, old_address, new_address);
  }

  Result<> ReaddedDevice(std::string_view interface_id,
                         std::vector<std::string> addresses) override {
    return next_.ReaddedDevice(interface_id, std::move(addresses));
  }

 private:
  Server& server_;
  LogicLayer& next_;
};

// Publishes the events of the virtual devices below "virtdev/status". Thread-safe.
class VirtDevEventReceiver final : public ccu::itf::vdevices::EventPublisher {
 public:
  explicit VirtDevEventReceiver(Server& server) : server_(server) {}

  void PublishEvent(std::string_view address, std::string_view value_key,
                    const any::Value& value) override;

 private:
  Server& server_;
};

}  // namespace ostrel::mqtt

#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ccu/itf/interconnector.h"
#include "ccu/itf/layers.h"
#include "vmodel/device_tree.h"
#include "vmodel/notification_queue.h"

namespace ostrel::vmodel {

// The last logic layer of the chain: keeps "/device" in line with the callbacks of the interface
// processes. Those never wait or fail, as one task applies them later and in order. Start and Stop
// belong to the owner's thread; the rest is thread-safe.
class DeviceCol final : public ccu::itf::LogicLayer {
 public:
  DeviceCol(kelo::model::ChangeableCollection& root, const ccu::script::ReGaDOM& rega_dom,
            const kelo::model::Service& tree,
            conc::Clock::duration pause = std::chrono::milliseconds(50))
      : devices_(root, rega_dom, tree, pause) {}

  // The interconnector has the clients for new devices. It comes only here, as it is built on top
  // of this object, and is used until Stop.
  void Start(const ccu::itf::Interconnector& interconnector);

  // Ends the task at once, also in the middle of an announcement.
  void Stop() { task_ = {}; }

  Result<> Event(std::string_view interface_id, std::string_view address,
                 std::string_view value_key, const any::Value& value) override;
  Result<> NewDevices(std::string_view interface_id,
                      ccu::itf::DeviceDescriptions descriptions) override;
  Result<> DeleteDevices(std::string_view interface_id,
                         std::vector<std::string> addresses) override;

  // These change nothing.
  Result<> UpdateDevice(std::string_view /*interface_id*/, std::string_view /*address*/,
                        std::int64_t /*hint*/) override {
    return {};
  }
  Result<> ReplaceDevice(std::string_view /*interface_id*/, std::string_view /*old_address*/,
                         std::string_view /*new_address*/) override {
    return {};
  }
  Result<> ReaddedDevice(std::string_view /*interface_id*/,
                         std::vector<std::string> /*addresses*/) override {
    return {};
  }

 private:
  void Run(const conc::Context& context, const ccu::itf::Interconnector& interconnector);
  void Apply(const conc::Context& context, const ccu::itf::Interconnector& interconnector,
             const Announcement& announcement);
  void Apply(const Deletion& deletion);
  void Apply(ValueEvent& event);

  DeviceTree devices_;
  NotificationQueue notifications_;
  std::jthread task_;  // Last, so that it is joined before the rest is destroyed.
};

}  // namespace ostrel::vmodel

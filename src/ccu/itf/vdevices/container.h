#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ccu/itf/descriptions.h"
#include "ccu/itf/vdevices/device.h"
#include "lib/conc/guarded.h"
#include "lib/result.h"

namespace ostrel::ccu::itf::vdevices {

// The devices by their addresses. One that leaves is disposed, and stays valid for those who still
// hold it. Thread-safe.
class Container {
 public:
  // `synchronize` runs under the container's lock, after each addition and removal.
  explicit Container(std::function<void()> synchronize) : synchronize_(std::move(synchronize)) {}

  Result<> AddDevice(const std::shared_ptr<Device>& device);
  Result<> RemoveDevice(std::string_view address);

  Result<std::shared_ptr<Device>> FindDevice(std::string_view address) const;
  std::vector<std::shared_ptr<Device>> Devices() const;

  // Of each device, followed by those of its channels.
  DeviceDescriptions Descriptions() const;

  // Removes all devices without synchronizing, so that the CCU keeps them.
  void Dispose();

 private:
  std::function<void()> synchronize_;
  conc::Guarded<std::map<std::string, std::shared_ptr<Device>, std::less<>>> devices_;
};

}  // namespace ostrel::ccu::itf::vdevices

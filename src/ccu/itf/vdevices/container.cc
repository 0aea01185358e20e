#include "ccu/itf/vdevices/container.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

Error NotFound(std::string_view address) { return Errorf("Device not found: {}", address); }

}  // namespace

Result<> Container::AddDevice(const std::shared_ptr<Device>& device) {
  const auto devices = devices_.Lock();
  if (!devices->emplace(device->Address(), device).second) {
    return Errorf("Device already exists: {}", device->Address());
  }
  synchronize_();
  return {};
}

Result<> Container::RemoveDevice(std::string_view address) {
  const auto devices = devices_.Lock();
  const auto found = devices->find(address);
  if (found == devices->end()) {
    return NotFound(address);
  }
  devices->extract(found).mapped()->Dispose();
  synchronize_();
  return {};
}

Result<std::shared_ptr<Device>> Container::FindDevice(std::string_view address) const {
  const auto devices = devices_.Lock();
  const auto found = devices->find(address);
  if (found == devices->end()) {
    return NotFound(address);
  }
  return found->second;
}

std::vector<std::shared_ptr<Device>> Container::Devices() const {
  std::vector<std::shared_ptr<Device>> list;
  const auto devices = devices_.Lock();
  for (const auto& [address, device] : *devices) {
    list.push_back(device);
  }
  return list;
}

DeviceDescriptions Container::Descriptions() const {
  DeviceDescriptions descriptions;
  for (const auto& device : Devices()) {
    descriptions.push_back(device->Description());
    for (const auto& channel : device->Channels()) {
      descriptions.push_back(channel->Description());
    }
  }
  return descriptions;
}

void Container::Dispose() {
  const auto devices = devices_.Lock();
  for (const auto& [address, device] : *devices) {
    device->Dispose();
  }
  devices->clear();
}

}  // namespace ostrel::ccu::itf::vdevices

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "ccu/itf/vdevices/container.h"
#include "kelo/model/collection.h"
#include "vmodel/directory.h"

namespace ostrel::vmodel {

// The collection "virtdev", which shows the virtual devices as "device" shows the real ones. All
// below it is made afresh at each lookup, and a write takes effect at once. Thread-safe.
class VirtualDeviceCol final : public kelo::model::Collection {
 public:
  VirtualDeviceCol(const Collection& root, const ccu::itf::vdevices::Container& container,
                   const Directory& directory);

 private:
  std::vector<std::shared_ptr<Object>> ListItems() const override;
  std::shared_ptr<Object> FindItem(std::string_view identifier) const override;

  const ccu::itf::vdevices::Container& container_;
  const Directory directory_;
};

}  // namespace ostrel::vmodel

#pragma once

#include <memory>
#include <string_view>

#include "ccu/itf/descriptions.h"
#include "ccu/itf/registered_client.h"
#include "ccu/script/rega_dom.h"
#include "kelo/model/collection.h"
#include "kelo/model/service.h"
#include "lib/conc/context.h"
#include "vmodel/device.h"

namespace ostrel::vmodel {

// Puts the collection "device" into the root, and changes what is in it. What cannot be done is
// logged and skipped. For one thread, while any number of others read the tree.
class DeviceTree {
 public:
  // The `pause` follows each call that AddChannel makes, to leave the interface process some time.
  DeviceTree(kelo::model::ChangeableCollection& root, const ccu::script::ReGaDOM& rega_dom,
             const kelo::model::Service& tree, conc::Clock::duration pause);

  // Both replace an object of the same address, with everything below it.
  void AddDevice(const ccu::itf::DeviceDescription& description,
                 const std::shared_ptr<ccu::itf::RegisteredClient>& client);
  void AddChannel(const conc::Context& context, const ccu::itf::DeviceDescription& description);

  void DeleteDevice(std::string_view address);
  void DeleteChannel(std::string_view address);

  void UpdateValue(std::string_view address, std::string_view value_key, any::Value value);

  // Makes the next read of each parameter ask the CCU.
  void ForgetValues() { ++environment_.cache_generation; }

 private:
  kelo::model::Handle<Device> FindDevice(std::string_view address) const;
  void AddParameters(const conc::Context& context, Channel& channel) const;

  const conc::Clock::duration pause_;
  DeviceEnvironment environment_;
  const kelo::model::Handle<kelo::model::Domain> devices_;
};

}  // namespace ostrel::vmodel

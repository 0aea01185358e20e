#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ccu/itf/descriptions.h"
#include "ccu/itf/xmlrpc/caller.h"
#include "lib/any/value.h"
#include "lib/result.h"

namespace ostrel::ccu::itf {

// A remote logic layer. Errors of the caller, faults included, pass unchanged. Thread-safe.
class LogicLayerClient {
 public:
  // `name` stands for the logic layer in the log.
  LogicLayerClient(std::string name, std::unique_ptr<xmlrpc::Caller> caller);

  // The devices and channels of this interface that the logic layer knows.
  Result<DeviceDescriptions> ListDevices(std::string_view interface_id) const;

  Result<> Event(std::string_view interface_id, std::string_view address,
                 std::string_view value_key, const any::Value& value) const;
  Result<> NewDevices(std::string_view interface_id, const DeviceDescriptions& descriptions) const;
  Result<> DeleteDevices(std::string_view interface_id,
                         const std::vector<std::string>& addresses) const;

 private:
  // Calls a method whose reply must be empty.
  Result<> Send(std::string_view method, const xmlrpc::Values& params) const;

  std::string name_;
  std::unique_ptr<xmlrpc::Caller> caller_;
};

}  // namespace ostrel::ccu::itf

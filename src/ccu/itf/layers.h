#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ccu/itf/descriptions.h"
#include "lib/any/value.h"
#include "lib/result.h"

// The two roles in the CCU's RPC. Ostrel is a logic layer to the CCU's interface processes, and the
// interface process of its virtual devices to the CCU's logic layer.
namespace ostrel::ccu::itf {

// The callbacks of an interface process, which names itself by the ID that it was given in Init.
// Called by many threads at once. Lists are passed by value, so that a chain can move them along.
class LogicLayer {
 public:
  virtual ~LogicLayer() = default;

  virtual Result<> Event(std::string_view interface_id, std::string_view address,
                         std::string_view value_key, const any::Value& value) = 0;
  virtual Result<> NewDevices(std::string_view interface_id, DeviceDescriptions descriptions) = 0;
  virtual Result<> DeleteDevices(std::string_view interface_id,
                                 std::vector<std::string> addresses) = 0;
  virtual Result<> UpdateDevice(std::string_view interface_id, std::string_view address,
                                std::int64_t hint) = 0;
  virtual Result<> ReplaceDevice(std::string_view interface_id, std::string_view old_address,
                                 std::string_view new_address) = 0;
  virtual Result<> ReaddedDevice(std::string_view interface_id,
                                 std::vector<std::string> addresses) = 0;
};

// The calls that a logic layer makes on an interface process. Called by many threads at once.
class DeviceLayer {
 public:
  virtual ~DeviceLayer() = default;

  // Start and end the callbacks to a URL.
  virtual Result<> Init(std::string_view receiver_url, std::string_view interface_id) = 0;
  virtual Result<> Deinit(std::string_view receiver_url) = 0;

  virtual Result<DeviceDescriptions> ListDevices() = 0;
  virtual Result<> DeleteDevice(std::string_view address, std::int64_t flags) = 0;
  virtual Result<DeviceDescription> GetDeviceDescription(std::string_view address) = 0;
  virtual Result<ParamsetDescription> GetParamsetDescription(std::string_view address,
                                                             std::string_view paramset_key) = 0;
  virtual Result<any::Map> GetParamset(std::string_view address, std::string_view paramset_key) = 0;
  virtual Result<> PutParamset(std::string_view address, std::string_view paramset_key,
                               const any::Map& paramset) = 0;
  virtual Result<any::Value> GetValue(std::string_view address, std::string_view value_key) = 0;
  virtual Result<> SetValue(std::string_view address, std::string_view value_key,
                            const any::Value& value) = 0;

  // Makes the interface process send the event PONG to its logic layers.
  virtual Result<bool> Ping(std::string_view caller_id) = 0;
};

}  // namespace ostrel::ccu::itf

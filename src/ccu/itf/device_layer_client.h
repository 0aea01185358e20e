#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ccu/itf/layers.h"
#include "ccu/itf/xmlrpc/caller.h"

namespace ostrel::ccu::itf {

// A remote interface process. Errors of the caller, faults included, pass unchanged. Thread-safe.
class DeviceLayerClient : public DeviceLayer {
 public:
  // `name` stands for the interface process in the log.
  DeviceLayerClient(std::string name, std::unique_ptr<xmlrpc::Caller> caller);

  Result<> Init(std::string_view receiver_url, std::string_view interface_id) override;
  Result<> Deinit(std::string_view receiver_url) override;
  Result<DeviceDescriptions> ListDevices() override;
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
  // Calls a method whose reply must be empty.
  Result<> Send(std::string_view method, const xmlrpc::Values& params) const;

  template <typename Reply>
  Result<Reply> Fetch(std::string_view method, const xmlrpc::Values& params) const;

  std::string name_;
  std::unique_ptr<xmlrpc::Caller> caller_;
};

}  // namespace ostrel::ccu::itf

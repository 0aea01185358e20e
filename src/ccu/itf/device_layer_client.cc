#include "ccu/itf/device_layer_client.h"

#include <utility>

#include "ccu/itf/description_codec.h"
#include "ccu/itf/log.h"

namespace ostrel::ccu::itf {

using xmlrpc::Kind;
using xmlrpc::NewString;
using xmlrpc::Query;
using xmlrpc::Value;

DeviceLayerClient::DeviceLayerClient(std::string name, std::unique_ptr<xmlrpc::Caller> caller)
    : name_(std::move(name)), caller_(std::move(caller)) {}

Result<> DeviceLayerClient::Send(std::string_view method, const xmlrpc::Values& params) const {
  ASSIGN_OR_RETURN(const Value reply, caller_->Call(method, params));
  if (reply.IsEmpty() || (reply.Is(Kind::kArray) && reply.Array().empty())) {
    return {};
  }
  return Errorf("Invalid response for method {}: Expected emtpy string/array as response", method);
}

template <typename Reply>
Result<Reply> DeviceLayerClient::Fetch(std::string_view method,
                                       const xmlrpc::Values& params) const {
  ASSIGN_OR_RETURN(const Value reply, caller_->Call(method, params));
  return ReadReply<Reply>(method, reply);
}

Result<> DeviceLayerClient::Init(std::string_view receiver_url, std::string_view interface_id) {
  kDeviceClientLog.Debug("Calling method init({}, {}) on {}", receiver_url, interface_id, name_);
  return Send("init", {NewString(receiver_url), NewString(interface_id)});
}

Result<> DeviceLayerClient::Deinit(std::string_view receiver_url) {
  kDeviceClientLog.Debug("Calling method init({}) on {}", receiver_url, name_);
  return Send("init", {NewString(receiver_url)});
}

Result<DeviceDescriptions> DeviceLayerClient::ListDevices() {
  kDeviceClientLog.Debug("Calling method listDevices on {}", name_);
  return Fetch<DeviceDescriptions>("listDevices", {});
}

Result<> DeviceLayerClient::DeleteDevice(std::string_view address, std::int64_t flags) {
  kDeviceClientLog.Debug("Calling method deleteDevice on {}", name_);
  return Send("deleteDevice", {NewString(address), Value(Kind::kInt, fmt::to_string(flags))});
}

Result<DeviceDescription> DeviceLayerClient::GetDeviceDescription(std::string_view address) {
  kDeviceClientLog.Debug("Calling method getDeviceDescription({}) on {}", address, name_);
  return Fetch<DeviceDescription>("getDeviceDescription", {NewString(address)});
}

Result<ParamsetDescription> DeviceLayerClient::GetParamsetDescription(
    std::string_view address, std::string_view paramset_key) {
  kDeviceClientLog.Debug("Calling method getParamsetDescription({}, {}) on {}", address,
                         paramset_key, name_);
  return Fetch<ParamsetDescription>("getParamsetDescription",
                                    {NewString(address), NewString(paramset_key)});
}

Result<any::Map> DeviceLayerClient::GetParamset(std::string_view address,
                                                std::string_view paramset_key) {
  kDeviceClientLog.Debug("Calling method getParamset({}, {}) on {}", address, paramset_key, name_);
  return Fetch<any::Map>("getParamset", {NewString(address), NewString(paramset_key)});
}

Result<> DeviceLayerClient::PutParamset(std::string_view address, std::string_view paramset_key,
                                        const any::Map& paramset) {
  kDeviceClientLog.Debug("Calling method putParamset({}, {}) on {}", address, paramset_key, name_);
  ASSIGN_OR_RETURN(const Value converted, xmlrpc::NewMap(paramset));
  return Send("putParamset", {NewString(address), NewString(paramset_key), converted});
}

Result<any::Value> DeviceLayerClient::GetValue(std::string_view address,
                                               std::string_view value_key) {
  kDeviceClientLog.Debug("Calling method getValue({}, {}) on {}", address, value_key, name_);
  ASSIGN_OR_RETURN(const Value reply,
                   caller_->Call("getValue", {NewString(address), NewString(value_key)}));
  const Query query(reply);
  any::Value value = query.Any();
  if (!query.Err()) {
    return Errorf("Invalid response from method getValue: {}", query.Err().error());
  }
  return value;
}

Result<> DeviceLayerClient::SetValue(std::string_view address, std::string_view value_key,
                                     const any::Value& value) {
  kDeviceClientLog.Debug("Calling method setValue({}, {}, {}) on {}", address, value_key, value,
                         name_);
  ASSIGN_OR_RETURN(const Value converted, xmlrpc::NewValue(value));
  return Send("setValue", {NewString(address), NewString(value_key), converted});
}

Result<bool> DeviceLayerClient::Ping(std::string_view caller_id) {
  kDeviceClientLog.Debug("Calling method ping({}) on {}", caller_id, name_);
  ASSIGN_OR_RETURN(const Value reply, caller_->Call("ping", {NewString(caller_id)}));
  const Query bare(reply);
  if (const bool flag = bare.Bool(); bare.Err()) {
    return flag;
  }
  const Query wrapped(reply);  // BidCos-RF answers with an array around the flag.
  if (const bool flag = wrapped.Idx(0).Bool(); wrapped.Err()) {
    return flag;
  }
  return Errorf("Invalid response from method ping: {}, {}", bare.Err().error(),
                wrapped.Err().error());
}

}  // namespace ostrel::ccu::itf

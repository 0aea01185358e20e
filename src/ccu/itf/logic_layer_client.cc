/*
 * Sends the calls of an interface process to a logic layer through the given caller. Each method
 * logs the call, converts its arguments to wire values and checks the reply. Commands go through
 * Send, which insists on an empty reply, while ListDevices reads its reply as descriptions.
 */
#include "ccu/itf/logic_layer_client.h"

#include <utility>

#include "ccu/itf/description_codec.h"
#include "ccu/itf/log.h"

namespace ostrel::ccu::itf {
namespace {

using xmlrpc::NewString;
using xmlrpc::Value;

// Arrays are judged first, by their elements. Everything else must be empty by its own account, so
// a text of one space fails with "String not empty" and a struct with "Not a string or array".
Result<> CheckEmpty(const Value& reply) {
  if (reply.Is(xmlrpc::Kind::kArray)) {
    return reply.Array().empty() ? Result<>() : Error("Array not empty");
  }
  if (reply.IsEmpty()) {
    return {};
  }
  return Error(reply.IsString() ? "String not empty" : "Not a string or array");
}

}  // namespace

LogicLayerClient::LogicLayerClient(std::string name, std::unique_ptr<xmlrpc::Caller> caller)
    : name_(std::move(name)), caller_(std::move(caller)) {}

Result<> LogicLayerClient::Send(std::string_view method, const xmlrpc::Values& params) const {
  // An error from the caller is returned as it is, so a fault keeps its code.
  ASSIGN_OR_RETURN(const Value reply, caller_->Call(method, params));
  if (const auto empty = CheckEmpty(reply); !empty) {
    return Errorf("Invalid response for method {}: {}", method, empty.error());
  }
  return {};
}

Result<DeviceDescriptions> LogicLayerClient::ListDevices(std::string_view interface_id) const {
  kLogicClientLog.Debug("Calling method listDevices({}) on {}", interface_id, name_);
  ASSIGN_OR_RETURN(const Value reply, caller_->Call("listDevices", {NewString(interface_id)}));
  // An empty reply that is not an array means no devices here, instead of failing as a wrong type.
  if (reply.IsEmpty()) {
    return DeviceDescriptions();
  }
  return ReadReply<DeviceDescriptions>("listDevices", reply);
}

Result<> LogicLayerClient::Event(std::string_view interface_id, std::string_view address,
                                 std::string_view value_key, const any::Value& value) const {
  kLogicClientLog.Debug("Calling method event({}, {}, {}, {}) on {}", interface_id, address,
                        value_key, value, name_);
  // A value without a wire form, such as an empty one, fails here and nothing is sent.
  ASSIGN_OR_RETURN(const Value converted, xmlrpc::NewValue(value));
  return Send("event",
              {NewString(interface_id), NewString(address), NewString(value_key), converted});
}

Result<> LogicLayerClient::NewDevices(std::string_view interface_id,
                                      const DeviceDescriptions& descriptions) const {
  // Arguments are evaluated before the logger is called, so without this check the addresses of a
  // long list would be joined for nothing.
  if (logging::Logger::DebugEnabled()) {
    kLogicClientLog.Debug("Calling method newDevices({}, {}) on {}", interface_id,
                          JoinAddresses(descriptions), name_);
  }
  return Send("newDevices", {NewString(interface_id), ToValue(descriptions)});
}

Result<> LogicLayerClient::DeleteDevices(std::string_view interface_id,
                                         const std::vector<std::string>& addresses) const {
  kLogicClientLog.Debug("Calling method deleteDevices({}, {}) on {}", interface_id,
                        JoinAddresses(addresses), name_);
  return Send("deleteDevices", {NewString(interface_id), xmlrpc::NewStrings(addresses)});
}

}  // namespace ostrel::ccu::itf

#include <array>
#include <utility>

#include "ccu/itf/arguments.h"
#include "ccu/itf/description_codec.h"
#include "ccu/itf/dispatcher.h"
#include "ccu/itf/log.h"

namespace ostrel::ccu::itf {
namespace {

using xmlrpc::Value;

Result<Value> Event(LogicLayer& layer, const Arguments& args) {
  const auto interface_id = args[0].String();
  const auto address = args[1].String();
  const auto value_key = args[2].String();
  const auto value = args[3].Any();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method event received: {}, {}, {}, {}", interface_id, address,
                   value_key, value);
  return EmptyReply(layer.Event(interface_id, address, value_key, value));
}

// Claims to know no device, so that the interface process announces all of them.
Result<Value> ListDevices(LogicLayer& /*layer*/, const Arguments& args) {
  const auto interface_id = args[0].String();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method listDevices received: {}", interface_id);
  return Value(xmlrpc::Values());
}

Result<Value> NewDevices(LogicLayer& layer, const Arguments& args) {
  const auto interface_id = args[0].String();
  const xmlrpc::Query list = args[1];
  std::ignore = list.Size();  // Insists on an array.
  RETURN_IF_ERROR(args.Err());
  DeviceDescriptions descriptions;
  ReadFrom(list, descriptions);
  if (!list.Err()) {
    return Errorf("Invalid device description for newDevices method: {}", list.Err().error());
  }
  if (logging::Logger::DebugEnabled()) {
    kServerLog.Debug("Call of method newDevices received: {}, {}", interface_id,
                     JoinAddresses(descriptions));
  }
  return EmptyReply(layer.NewDevices(interface_id, std::move(descriptions)));
}

// For "deleteDevices" and "readdedDevice".
template <auto Operation>
Result<Value> WithAddresses(LogicLayer& layer, const Arguments& args) {
  const auto interface_id = args[0].String();
  auto addresses = args[1].Strings();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method {} received: {}, {}", args.Method(), interface_id,
                   JoinAddresses(addresses));
  return EmptyReply((layer.*Operation)(interface_id, std::move(addresses)));
}

Result<Value> UpdateDevice(LogicLayer& layer, const Arguments& args) {
  const auto interface_id = args[0].String();
  const auto address = args[1].String();
  const auto hint = args[2].Int();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method updateDevice received: {}, {}, {}", interface_id, address, hint);
  return EmptyReply(layer.UpdateDevice(interface_id, address, hint));
}

Result<Value> ReplaceDevice(LogicLayer& layer, const Arguments& args) {
  const auto interface_id = args[0].String();
  const auto old_address = args[1].String();
  const auto new_address = args[2].String();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method replaceDevice received: {}, {}, {}", interface_id, old_address,
                   new_address);
  return EmptyReply(layer.ReplaceDevice(interface_id, old_address, new_address));
}

constexpr auto kLogicMethods = std::to_array<LayerMethod<LogicLayer>>({
    {{"event", 4, 4, "4 arguments", "argument"}, Event},
    {{"listDevices", 1, 1, "one argument", "argument"}, ListDevices},
    {{"newDevices", 2, 2, "2 arguments", "argument"}, NewDevices},
    {{"deleteDevices", 2, 2, "2 arguments"}, WithAddresses<&LogicLayer::DeleteDevices>},
    {{"updateDevice", 3, 3, "3 arguments"}, UpdateDevice},
    {{"replaceDevice", 3, 3, "3 arguments"}, ReplaceDevice},
    {{"readdedDevice", 2, 2, "2 arguments"}, WithAddresses<&LogicLayer::ReaddedDevice>},
});

}  // namespace

void Dispatcher::AddLogicLayer(LogicLayer& layer) {
  AddMethods<LogicLayer>(*this, layer, kLogicMethods);
  AddFixedReply(*this, "setReadyConfig", Value());
}

}  // namespace ostrel::ccu::itf

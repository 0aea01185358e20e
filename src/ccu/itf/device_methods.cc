#include <array>
#include <utility>

#include "ccu/itf/arguments.h"
#include "ccu/itf/description_codec.h"
#include "ccu/itf/dispatcher.h"
#include "ccu/itf/log.h"

namespace ostrel::ccu::itf {
namespace {

using xmlrpc::Value;

Result<Value> Converted(Result<Value> reply) {
  if (!reply) {
    return Errorf("Conversion to XML-RPC value failed: {}", reply.error());
  }
  return reply;
}

Result<Value> Init(DeviceLayer& layer, const Arguments& args) {
  const bool has_id = args.Count() == 2;
  const auto receiver_url = args[0].String();
  const auto interface_id = has_id ? args[1].String() : "";
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method init received: {}, {}", receiver_url, interface_id);
  return EmptyReply(has_id ? layer.Init(receiver_url, interface_id) : layer.Deinit(receiver_url));
}

Result<Value> ListDevices(DeviceLayer& layer, const Arguments& /*args*/) {
  ASSIGN_OR_RETURN(const auto descriptions, layer.ListDevices());
  return ToValue(descriptions);
}

Result<Value> DeleteDevice(DeviceLayer& layer, const Arguments& args) {
  const auto address = args[0].String();
  const auto flags = args[1].Int();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method deleteDevice received: {}, {}", address, flags);
  return EmptyReply(layer.DeleteDevice(address, flags));
}

Result<Value> GetDeviceDescription(DeviceLayer& layer, const Arguments& args) {
  const auto address = args[0].String();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method getDeviceDescription received: {}", address);
  ASSIGN_OR_RETURN(const auto description, layer.GetDeviceDescription(address));
  return ToValue(description);
}

Result<Value> GetParamsetDescription(DeviceLayer& layer, const Arguments& args) {
  const auto address = args[0].String();
  const auto key = args[1].String();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method getParamsetDescription received: {}, {}", address, key);
  ASSIGN_OR_RETURN(const auto description, layer.GetParamsetDescription(address, key));
  return Converted(ToValue(description));
}

Result<Value> GetParamset(DeviceLayer& layer, const Arguments& args) {
  const auto address = args[0].String();
  const auto key = args[1].String();
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method getParamset received: {}, {}", address, key);
  ASSIGN_OR_RETURN(const auto paramset, layer.GetParamset(address, key));
  return Converted(xmlrpc::NewMap(paramset));
}

Result<Value> PutParamset(DeviceLayer& layer, const Arguments& args) {
  const auto address = args[0].String();
  const auto key = args[1].String();
  any::Map paramset;
  ReadFrom(args[2], paramset);
  RETURN_IF_ERROR(args.Err());
  kServerLog.Debug("Call of method putParamset received: {}, {}", address, key);
  return EmptyReply(layer.PutParamset(address, key, paramset));
}

Result<Value> GetValue(DeviceLayer& layer, const Arguments& args) {
  const auto address = args[0].String();
  const auto key = args[1].String();
  RETURN_IF_ERROR(args.Err());
  ASSIGN_OR_RETURN(const auto value, layer.GetValue(address, key));
  return Converted(xmlrpc::NewValue(value));
}

Result<Value> SetValue(DeviceLayer& layer, const Arguments& args) {
  const auto address = args[0].String();
  const auto key = args[1].String();
  const auto value = args[2].Any();
  RETURN_IF_ERROR(args.Err());
  return EmptyReply(layer.SetValue(address, key, value));
}

Result<Value> Ping(DeviceLayer& layer, const Arguments& args) {
  const auto caller_id = args[0].String();
  RETURN_IF_ERROR(args.Err());
  ASSIGN_OR_RETURN(const bool alive, layer.Ping(caller_id));
  return xmlrpc::NewBool(alive);
}

constexpr auto kDeviceMethods = std::to_array<LayerMethod<DeviceLayer>>({
    {{"init", 1, 2, "1 or 2 arguments"}, Init},
    {{"listDevices", 0, SIZE_MAX}, ListDevices},
    {{"deleteDevice", 2, 2, "2 arguments"}, DeleteDevice},
    {{"getDeviceDescription", 1, 1, "1 argument"}, GetDeviceDescription},
    {{"getParamsetDescription", 2, 2, "2 arguments"}, GetParamsetDescription},
    {{"getParamset", 2, 2, "2 arguments"}, GetParamset},
    {{"putParamset", 3, 3, "3 arguments"}, PutParamset},
    {{"getValue", 2, 2, "2 arguments"}, GetValue},
    {{"setValue", 3, 3, "3 arguments"}, SetValue},
    {{"ping", 1, 1, "1 argument"}, Ping},
});

}  // namespace

void Dispatcher::AddDeviceLayer(DeviceLayer& layer) {
  AddMethods<DeviceLayer>(*this, layer, kDeviceMethods);
  AddFixedReply(*this, "reportValueUsage", xmlrpc::NewBool(true));
  AddFixedReply(*this, "getLinks", Value(xmlrpc::Values()));
  AddFixedReply(*this, "getParamsetId", Value());
  AddFixedReply(*this, "firmwareUpdateStatusChanged", Value());
}

}  // namespace ostrel::ccu::itf

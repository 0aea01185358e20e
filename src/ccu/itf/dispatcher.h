#pragma once

#include "ccu/itf/layers.h"
#include "ccu/itf/xmlrpc/dispatcher.h"

namespace ostrel::ccu::itf {

// Turns remote calls into calls of a layer, which must outlive them. A call with the wrong number
// or kinds of arguments fails without reaching the layer. Thread-safe.
class Dispatcher : public xmlrpc::BasicDispatcher {
 public:
  // One dispatcher takes one of the two, as both have a method "listDevices".
  void AddLogicLayer(LogicLayer& layer);
  void AddDeviceLayer(DeviceLayer& layer);
};

}  // namespace ostrel::ccu::itf

#pragma once

#include <string_view>

#include "ccu/itf/descriptions.h"
#include "kelo/service.h"

// The descriptions of an interface process as attributes, for real and virtual devices alike.
namespace ostrel::vmodel {

// Of a channel.
kelo::AttrValues DeviceDescrToAttr(const ccu::itf::DeviceDescription& description);

// Of a device.
kelo::AttrValues DeviceDescrToAttr(const ccu::itf::DeviceDescription& description,
                                   std::string_view interface_type);

// Of an entry in a parameter set.
kelo::AttrValues ParameterDescrToAttr(const ccu::itf::ParameterDescription& description);

// Of a channel's value, which adds its choices and its MQTT topics. Those begin with
// `topic_prefix`, such as "device".
kelo::AttrValues ParameterDescrToAttr(const ccu::itf::ParameterDescription& description,
                                      std::string_view topic_prefix,
                                      std::string_view channel_address);

}  // namespace ostrel::vmodel

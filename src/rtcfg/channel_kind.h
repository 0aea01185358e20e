#pragma once

#include <string_view>

#include "lib/result.h"

namespace ostrel::rtcfg {

// What a channel of a virtual device is.
enum class ChannelKind {
  kStaticKey,
  kStaticSwitch,
  kStaticAnalog,
  kStaticDoorSensor,
  kStaticDimmer,
  kStaticTemperature,
  kStaticPowerMeter,
  kStaticEnergyCounter,
  kStaticGasCounter,
  kMQTTKeySender,
  kMQTTKeyReceiver,
  kMQTTSwitch,
  kMQTTSwitchFeedback,
  kMQTTAnalogReceiver,
  kMQTTDoorSensor,
  kMQTTDimmer,
  kMQTTTemperature,
  kMQTTPowerMeter,
  kMQTTEnergyCounter,
  kMQTTGasCounter,
};

// The name in the configuration, such as "STATIC_KEY".
std::string_view ToString(ChannelKind kind);

// Takes only the exact name.
Result<ChannelKind> ParseChannelKind(std::string_view name);

}  // namespace ostrel::rtcfg

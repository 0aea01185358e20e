#pragma once

#include "logging/logging.h"

namespace ostrel::mqtt {

inline constexpr logging::Logger kLog("mqtt-server");
inline constexpr logging::Logger kBridgeLog("mqtt-bridge");

}  // namespace ostrel::mqtt

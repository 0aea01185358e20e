/*
 * Defines the loggers that the code of this namespace shares, each with its own name.
 */
#pragma once

#include "logging/logging.h"

namespace ostrel::ccu::itf {

inline constexpr logging::Logger kDeviceClientLog("itf-d-client");
inline constexpr logging::Logger kLogicClientLog("itf-l-client");
inline constexpr logging::Logger kServerLog("itf-server");
inline constexpr logging::Logger kInterconLog("itf-intercon");

}  // namespace ostrel::ccu::itf

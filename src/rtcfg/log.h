/*
 * Gives the namespace one shared logger under the name rtcfg.
 */
#pragma once

#include "logging/logging.h"

namespace ostrel::rtcfg {

inline constexpr logging::Logger kLog("rtcfg");

}  // namespace ostrel::rtcfg

#pragma once

#include "logging/logging.h"

namespace ostrel::ccu::itf::vdevices {

inline constexpr logging::Logger kLog("v-devices");

}  // namespace ostrel::ccu::itf::vdevices

/*
 * Defines the one logger that the virtual device code shares.
 */
#pragma once

#include "logging/logging.h"

namespace ostrel::virtdev {

inline constexpr logging::Logger kLog("virt-dev");

}  // namespace ostrel::virtdev

/*
 * Defines the one logger that the script client's sources share.
 */
#pragma once

#include "logging/logging.h"

namespace ostrel::ccu::script {

inline constexpr logging::Logger kLog("script-client");

}  // namespace ostrel::ccu::script

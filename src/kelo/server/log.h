#pragma once

#include "logging/logging.h"

namespace ostrel::kelo::server {

inline constexpr logging::Logger kLog("kelo-handler");

}  // namespace ostrel::kelo::server

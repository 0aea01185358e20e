#pragma once

#include "logging/logging.h"

namespace ostrel::main {

inline constexpr logging::Logger kLog("main");

}  // namespace ostrel::main

/*
 * Gives the sources that include it one logger named "http-server".
 */
#pragma once

#include "logging/logging.h"

namespace ostrel::http {

inline constexpr logging::Logger kLog("http-server");

}  // namespace ostrel::http

/*
 * Names the loggers that the client and server sides write to.
 */
#pragma once

#include "logging/logging.h"

namespace ostrel::ccu::itf::xmlrpc {

inline constexpr logging::Logger kClientLog("xmlrpc-client");
inline constexpr logging::Logger kServerLog("xmlrpc-server");

}  // namespace ostrel::ccu::itf::xmlrpc

#pragma once

#include "lib/net/conn.h"
#include "lib/result.h"
#include "logging/logging.h"

namespace ostrel::mqttbroker::service {

inline constexpr logging::Logger kLog("mqtt");

// Whether `error` is just the end of a connection, which is not worth a line.
inline bool IsEOF(const Error& error) {
  return error.Is(net::Failure::kEndOfStream) || error.Is(net::Failure::kClosed);
}

}  // namespace ostrel::mqttbroker::service

#pragma once

#include <chrono>
#include <cstdint>

namespace ostrel::mqttbroker::service {

// How long a peer may take no byte, or acknowledge nothing, while that holds others up.
inline constexpr std::chrono::seconds kStallTimeout{15};

// How long the other side has for its CONNECT or CONNACK.
inline constexpr std::chrono::seconds kConnectTimeout{2};

// What a broker takes a keep-alive of 0 for, and the least that a client asks for, in seconds.
inline constexpr std::uint16_t kFallbackKeepAlive = 30;

}  // namespace ostrel::mqttbroker::service

#pragma once

#include <string_view>

namespace ostrel::main {

inline constexpr std::string_view kProductName = "Ostrel";
inline constexpr std::string_view kProductDescription = "REST/MQTT-Interface for the HomeMatic CCU";

// Settings of the build.
inline constexpr std::string_view kVersion = OSTREL_VERSION;
inline constexpr std::string_view kVendorName = OSTREL_VENDOR;

}  // namespace ostrel::main

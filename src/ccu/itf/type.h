#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace ostrel::ccu::itf {

// The interface processes of a CCU. kVirtualDevices is the CCU's own one for groups.
enum class Type { kBidCosWired, kBidCosRF, kSystem, kHmIPRF, kVirtualDevices, kCUxD, kHausBusDe };

using Types = std::vector<Type>;

enum class Protocol { kXMLRPC, kBINRPC };

struct TypeInfo {
  std::string_view name;        // In the configuration.
  std::string_view regahss_id;  // In the CCU's logic layer.
  std::uint16_t port;
  std::string_view path;
  Protocol protocol;
};

const TypeInfo& Info(Type type);

// The names, joined by commas.
std::string ToString(const Types& types);

// Finds a type by its name, without regard to case.
Result<Type> ParseType(std::string_view name);

// Reads names that are joined by commas; there must be at least one.
Result<Types> ParseTypes(std::string_view names);

}  // namespace ostrel::ccu::itf

#include "ccu/itf/type.h"

#include <array>

#include "lib/text/strings.h"
#include "lib/text/unicode.h"

namespace ostrel::ccu::itf {
namespace {

// In the order of Type.
constexpr auto kTypes = std::to_array<TypeInfo>({
    {"BidCosWired", "BidCos-Wired", 2000, "", Protocol::kXMLRPC},
    {"BidCosRF", "BidCos-RF", 2001, "", Protocol::kXMLRPC},
    {"System", "System", 2002, "", Protocol::kXMLRPC},
    {"HmIPRF", "HmIP-RF", 2010, "", Protocol::kXMLRPC},
    {"VirtualDevices", "VirtualDevices", 9292, "/groups", Protocol::kXMLRPC},
    {"CUxD", "CUxD", 8701, "", Protocol::kBINRPC},
    {"HausBusDe", "HausBusDe", 8766, "", Protocol::kXMLRPC},
});

}  // namespace

const TypeInfo& Info(Type type) { return kTypes.at(static_cast<size_t>(type)); }

std::string ToString(const Types& types) {
  std::string names;
  for (const Type type : types) {
    names.append(names.empty() ? "" : ",").append(Info(type).name);
  }
  return names;
}

Result<Type> ParseType(std::string_view name) {
  for (size_t i = 0; i < kTypes.size(); ++i) {
    if (text::EqualFold(kTypes[i].name, name)) {
      return static_cast<Type>(i);
    }
  }
  return Error(
      "Invalid interface type identifier (expected: BidCosWired, BidCosRF, System, HmIPRF, "
      "VirtualDevices, CUxD, HausBusDe)");
}

Result<Types> ParseTypes(std::string_view names) {
  Types types;
  for (const std::string_view name : text::Split(names, ",")) {
    if (!name.empty()) {
      ASSIGN_OR_RETURN(types.emplace_back(), ParseType(name));
    }
  }
  if (types.empty()) {
    return Error("At least one interface type must be specified");
  }
  return types;
}

}  // namespace ostrel::ccu::itf

#include "ccu/itf/descriptions.h"

#include "lib/text/strings.h"

namespace ostrel::ccu::itf {

AddressParts SplitAddress(std::string_view address) {
  const text::CutText parts = text::Cut(address, ":");
  return {.device = parts.before, .channel = parts.after};
}

std::string JoinAddresses(const DeviceDescriptions& descriptions) {
  std::vector<std::string> addresses;
  for (const DeviceDescription& description : descriptions) {
    addresses.push_back(description.address);
  }
  return JoinAddresses(addresses);
}

std::string JoinAddresses(const std::vector<std::string>& addresses) {
  return fmt::to_string(fmt::join(addresses, " "));
}

}  // namespace ostrel::ccu::itf

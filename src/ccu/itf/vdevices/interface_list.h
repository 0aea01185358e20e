#pragma once

#include <string>
#include <string_view>

#include "lib/result.h"

namespace ostrel::ccu::itf::vdevices {

struct InterfaceEntry {
  std::string_view name;
  std::string_view url;
  std::string_view info;
};

// Enters an interface process into the file from which ReGaHss learns of them at its start. The
// entry takes the place of all that have its name, and every other byte stays as it is.
Result<> AddToInterfaceList(const std::string& path, const InterfaceEntry& entry);

}  // namespace ostrel::ccu::itf::vdevices

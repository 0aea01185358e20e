#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace ostrel::ccu::itf::vdevices {

struct InterfaceEntry {
  std::string_view name;
  std::string_view url;
  std::string_view info;
};

// The URL of the entry at which ReGaHss calls the device layer at `port` and `path` of the CCU at
// `ccu_addr`, which is this machine wherever the list can be written. ReGaHss calls no empty host,
// so that stands as 127.0.0.1, and an IPv6 address stands in brackets. Fails, naming CCU.Address,
// if no call could reach the address.
Result<std::string> InterfaceURL(std::string_view ccu_addr, std::int64_t port,
                                 std::string_view path);

// Enters an interface process into the file from which ReGaHss learns of them at its start. The
// entry takes the place of all that have its name, and every other byte stays as it is.
Result<> AddToInterfaceList(const std::string& path, const InterfaceEntry& entry);

}  // namespace ostrel::ccu::itf::vdevices

#pragma once

#include <string_view>
#include <vector>

#include "lib/result.h"
#include "rtcfg/config.h"

// What the configuration may hold of a virtual device: only what the CCU can be sent, and what its
// channels can work with.
namespace ostrel::rtcfg {

// Fails, naming the device by its key and the field, on an address or type that the CCU cannot be
// sent or that would not stay one name in the CCU's addresses and in topics, on a MASTER text that
// the CCU cannot be sent, and on an MQTT dimmer's range that CheckRange refuses.
Result<> CheckDevice(std::string_view key, const Device& device);

// One error for each device whose Address a device of an earlier key has, naming both keys: the
// CCU knows a device by its address alone, so only the first of them can be served.
std::vector<Error> FindSharedAddresses(const Table<Device>& devices);

// An MQTT dimmer scales its level by the width of its range, which must be a finite number.
Result<> CheckRange(double min, double max);

}  // namespace ostrel::rtcfg

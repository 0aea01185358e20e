/*
 * Turns channel kinds into their names and back through one table. A kind's number is its index in
 * that table, so both directions depend on kNames and the enum having the same order and length.
 */
#include "rtcfg/channel_kind.h"

#include <algorithm>
#include <array>

namespace ostrel::rtcfg {
namespace {

// In the order of ChannelKind.
constexpr auto kNames = std::to_array<std::string_view>({
    "STATIC_KEY",           "STATIC_SWITCH",        "STATIC_ANALOG",       "STATIC_DOOR_SENSOR",
    "STATIC_DIMMER",        "STATIC_TEMPERATURE",   "STATIC_POWER_METER",  "STATIC_ENERGY_COUNTER",
    "STATIC_GAS_COUNTER",   "MQTT_KEY_SENDER",      "MQTT_KEY_RECEIVER",   "MQTT_SWITCH",
    "MQTT_SWITCH_FEEDBACK", "MQTT_ANALOG_RECEIVER", "MQTT_DOOR_SENSOR",    "MQTT_DIMMER",
    "MQTT_TEMPERATURE",     "MQTT_POWER_METER",     "MQTT_ENERGY_COUNTER", "MQTT_GAS_COUNTER",
});

}  // namespace

// at() throws std::out_of_range for a number past the end of the table, such as 20.
std::string_view ToString(ChannelKind kind) { return kNames.at(static_cast<size_t>(kind)); }

Result<ChannelKind> ParseChannelKind(std::string_view name) {
  const auto* const found = std::ranges::find(kNames, name);
  if (found == kNames.end()) {
    return Error("invalid channel kind identifier");
  }
  // MQTT_SWITCH lies 11 places past the start, which is the number of kMQTTSwitch.
  return static_cast<ChannelKind>(found - kNames.begin());
}

}  // namespace ostrel::rtcfg

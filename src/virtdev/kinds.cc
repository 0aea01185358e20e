/*
 * Maps the kind of a configured channel to what is needed to build it: a name, a channel
 * specification and at most one function that adds logic. Info uses the number of the kind as the
 * index into a constant table, so a row that moves changes the meaning of a kind without any
 * error. The static rows have no link function, while the MQTT rows have one and no prepare
 * function.
 */
#include "virtdev/kinds.h"

#include <array>

#include "ccu/itf/vdevices/catalogue.h"
#include "virtdev/linked_kinds.h"
#include "virtdev/old_level.h"

namespace ostrel::virtdev {
namespace {

namespace vdevices = ccu::itf::vdevices;

void PrepareStaticDimmer(vdevices::Channel& channel) {
  // No topic is tied to a static dimmer, so nobody hears of its levels. Until a level other than 0
  // is written, a restore gives 1.
  KeepOldLevel(channel.ValueParamset(), 1, [](double /*level*/) {});
}

// In the order of rtcfg::ChannelKind.
constexpr auto kKinds = std::to_array<KindInfo>({
    {"static key", vdevices::kKeyChannel},
    {"static switch", vdevices::kSwitchChannel},
    {"static analog input", vdevices::kAnalogInputChannel},
    {"static door sensor", vdevices::kDoorSensorChannel},
    {"static dimmer", vdevices::kDimmerChannel, PrepareStaticDimmer},
    {"static temperature", vdevices::kTemperatureChannel},
    {"static power meter", vdevices::kPowerMeterChannel},
    {"static energy counter", vdevices::kEnergyCounterChannel},
    {"static gas counter", vdevices::kGasCounterChannel},
    {"MQTT key sender", vdevices::kKeyChannel, nullptr, LinkKeySender},
    {"MQTT key receiver", vdevices::kKeyChannel, nullptr, LinkKeyReceiver},
    {"MQTT switch", vdevices::kSwitchChannel, nullptr, LinkSwitch},
    {"MQTT switch with feedback", vdevices::kSwitchChannel, nullptr, LinkSwitchFeedback},
    {"MQTT analog receiver", vdevices::kAnalogInputChannel, nullptr, LinkAnalogReceiver},
    {"MQTT door sensor", vdevices::kDoorSensorChannel, nullptr, LinkDoorSensor},
    {"MQTT dimmer", vdevices::kDimmerChannel, nullptr, LinkDimmer},
    {"MQTT temperature", vdevices::kTemperatureChannel, nullptr, LinkTemperature},
    {"MQTT power meter", vdevices::kPowerMeterChannel, nullptr, LinkPowerMeter},
    {"MQTT energy counter", vdevices::kEnergyCounterChannel, nullptr, LinkEnergyCounter},
    {"MQTT gas counter", vdevices::kGasCounterChannel, nullptr, LinkGasCounter},
});

}  // namespace

// The index is checked, so a kind beyond the table throws std::out_of_range. Kind 4, for example,
// gives the static dimmer.
const KindInfo& Info(rtcfg::ChannelKind kind) { return kKinds.at(static_cast<size_t>(kind)); }

}  // namespace ostrel::virtdev

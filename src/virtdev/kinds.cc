#include "virtdev/kinds.h"

#include <array>

#include "ccu/itf/vdevices/catalogue.h"
#include "virtdev/old_level.h"

namespace ostrel::virtdev {
namespace {

namespace vdevices = ccu::itf::vdevices;

void PrepareStaticDimmer(vdevices::Channel& channel) {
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
});

}  // namespace

const KindInfo& Info(rtcfg::ChannelKind kind) { return kKinds.at(static_cast<size_t>(kind)); }

}  // namespace ostrel::virtdev

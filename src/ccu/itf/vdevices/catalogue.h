#pragma once

#include "ccu/itf/vdevices/device.h"
#include "ccu/itf/vdevices/spec.h"

// Channels that imitate those of real devices, so that the CCU knows how to show and use them.
namespace ostrel::ccu::itf::vdevices {

extern const ChannelSpec kMaintenanceChannel;  // Channel 0 of every device.
extern const ChannelSpec kSwitchChannel;
extern const ChannelSpec kDoorSensorChannel;
extern const ChannelSpec kKeyChannel;
extern const ChannelSpec kAnalogInputChannel;
extern const ChannelSpec kDimmerChannel;
extern const ChannelSpec kTemperatureChannel;
extern const ChannelSpec kPowerMeterChannel;
extern const ChannelSpec kEnergyCounterChannel;
extern const ChannelSpec kGasCounterChannel;

// Sets UNREACH, and with it STICKY_UNREACH, which only the CCU resets. Needs the channel's lock.
void SetUnreach(const Channel& maintenance, bool unreach);

}  // namespace ostrel::ccu::itf::vdevices

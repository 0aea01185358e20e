#pragma once

#include "ccu/itf/vdevices/device.h"
#include "rtcfg/config.h"

// Copies the MASTER values of a channel from and to its entry in the configuration. Nobody else may
// write the channel's MASTER set or the configuration meanwhile. Failures are logged.
namespace ostrel::virtdev {

void LoadMasterParamset(const rtcfg::Config& config, ccu::itf::vdevices::Channel& channel);
void StoreMasterParamset(rtcfg::Config& config, ccu::itf::vdevices::Channel& channel);

}  // namespace ostrel::virtdev

#pragma once

#include "ccu/itf/vdevices/device.h"
#include "rtcfg/config.h"

// Copies the MASTER values of a channel from and to its entry in the configuration. Nobody else may
// write the channel's MASTER set or the configuration meanwhile. Failures are logged.
namespace ostrel::virtdev {

void LoadMasterParamset(const rtcfg::Config& config, ccu::itf::vdevices::Channel& channel);

// Stores only what `put` names: the others keep what the configuration holds, which may have
// changed since the channel was made, and what a refused put left in them never reaches the file.
void StoreMasterParamset(rtcfg::Config& config, ccu::itf::vdevices::Channel& channel,
                         const any::Map& put);

}  // namespace ostrel::virtdev

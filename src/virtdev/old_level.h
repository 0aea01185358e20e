#pragma once

#include <functional>

#include "ccu/itf/vdevices/paramset.h"

namespace ostrel::virtdev {

// Makes a write of a dimmer's OLD_LEVEL restore the last LEVEL other than 0 that was written, or
// else `initial`. `on_level` hears of each level that is written or restored.
void KeepOldLevel(const ccu::itf::vdevices::Paramset& dimmer, double initial,
                  const std::function<void(double)>& on_level);

}  // namespace ostrel::virtdev

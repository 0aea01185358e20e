#pragma once

#include "lib/any/value.h"
#include "lib/result.h"
#include "rtcfg/config.h"

namespace ostrel::vmodel {

// `config` with those of its parts replaced that `value` has: the CCU's interfaces, the users, the
// log level and the virtual devices. Keys match as in the file, without regard to case. A new log
// level takes effect at once, even if the virtual devices then turn out to be wrong.
Result<rtcfg::Config> UpdateConfig(rtcfg::Config config, const any::Value& value);

}  // namespace ostrel::vmodel

/*
 * Gives the sources of this namespace their loggers, one for each subject.
 */
#pragma once

#include "logging/logging.h"

namespace ostrel::vmodel {

inline constexpr logging::Logger kDeviceLog("devices");
inline constexpr logging::Logger kProgramLog("program");
inline constexpr logging::Logger kSysVarLog("sysvar");

}  // namespace ostrel::vmodel

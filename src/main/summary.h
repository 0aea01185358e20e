#pragma once

#include "rtcfg/config.h"

namespace ostrel::main {

// Logs the banner and the main settings, without users and passwords.
void LogSummary(const rtcfg::Config& config);

// Warns of every permission that promises a restriction which the service does not enforce.
void WarnOfUnenforcedPermissions(const rtcfg::Config& config);

// Tells of users whom no login can match, and of virtual devices that cannot be served beside
// another. Such a file has always been taken as it is, and still is.
void WarnOfUnusableEntries(const rtcfg::Config& config);

// Tells at once of a CCU address that no call could reach, such as one with a scheme or a port, as
// no call to the CCU would then succeed.
void ReportUncallableCCUAddress(const rtcfg::Config& config);

}  // namespace ostrel::main

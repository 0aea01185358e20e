#pragma once

#include "lib/result.h"
#include "rtcfg/config.h"

namespace ostrel::main {

// Checks that the server's certificate and key exist. If neither does and the configuration allows
// it, generates them together with a CA.
Result<> EnsureCertificates(const rtcfg::Config& config);

}  // namespace ostrel::main

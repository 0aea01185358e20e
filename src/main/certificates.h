#pragma once

#include "lib/result.h"
#include "rtcfg/config.h"

namespace ostrel::main {

// Checks that the server's certificate and key exist, and warns of a certificate out of its time.
// If neither exists and the configuration allows it, generates them, signed by the CA whose files
// exist, or by one that it generates where neither does.
Result<> EnsureCertificates(const rtcfg::Config& config);

}  // namespace ostrel::main

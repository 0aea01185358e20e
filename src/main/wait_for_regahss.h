#pragma once

#include "ccu/script/client.h"
#include "lib/conc/context.h"
#include "main/periods.h"

namespace ostrel::main {

// Waits until the CCU's logic layer runs scripts. False if the context is cancelled first.
[[nodiscard]] bool WaitForReGaHss(const conc::Context& context, const ccu::script::Client& client,
                                  const Periods& periods);

}  // namespace ostrel::main

#pragma once

#include <string_view>

#include "ccu/script/client.h"
#include "lib/conc/context.h"
#include "main/periods.h"

namespace ostrel::main {

// Waits until the CCU's logic layer runs scripts, at `ccu_addr`, which the client calls. False if
// the context is cancelled first.
[[nodiscard]] bool WaitForReGaHss(const conc::Context& context, const ccu::script::Client& client,
                                  std::string_view ccu_addr, const Periods& periods);

}  // namespace ostrel::main

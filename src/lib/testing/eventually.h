#pragma once

#include <chrono>
#include <functional>

namespace ostrel::testing {

// How long a test waits for something that must happen. Only a failing test waits that long.
inline constexpr std::chrono::seconds kPatience{30};

// Polls `condition` until it holds or the patience runs out.
[[nodiscard]] bool Eventually(const std::function<bool()>& condition);

}  // namespace ostrel::testing

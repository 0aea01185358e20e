/*
 * Tests the condition about every 2 ms, at least once and again after the last sleep, so one that
 * comes true during that sleep still counts.
 */
#include "lib/testing/eventually.h"

#include <thread>

namespace ostrel::testing {

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace ostrel::testing

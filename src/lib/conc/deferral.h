#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace ostrel::conc {

// Marks a stretch of code, typically one under a lock, in which its thread must not run callbacks
// that might come back to it. Whoever is about to call one asks Active, and hands it to Defer.
//
// Deferrals nest. The end of a thread's outermost one runs the deferred steps on that thread, first
// in, first out. It stays active meanwhile, so the steps that those cause join the same queue: a
// chain of any shape needs no stack, and is counted as a whole.
class [[nodiscard]] Deferral {
 public:
  // A chain that has more is taken to be endless, and cut with a warning.
  static constexpr size_t kMaxSteps = 1000;

  Deferral();
  Deferral(const Deferral&) = delete;
  Deferral& operator=(const Deferral&) = delete;
  ~Deferral();

  // Whether the calling thread is within a deferral.
  static bool Active();

  // Only while Active. `name` stands for the step in the warning.
  static void Defer(std::string_view name, std::function<void()> step);

 private:
  std::vector<std::function<void()>> steps_;  // Those that have run stay, emptied.
  bool cut_ = false;
};

}  // namespace ostrel::conc

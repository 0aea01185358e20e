#pragma once

#include <chrono>
#include <stop_token>
#include <utility>

#include "lib/result.h"

namespace ostrel::conc {

using Clock = std::chrono::steady_clock;

// Tells work that it should end. Cheap to copy and thread-safe; a default one is never cancelled.
class Context {
 public:
  Context() = default;

  // NOLINTNEXTLINE(google-explicit-constructor): a context is a stop token that can sleep.
  Context(std::stop_token done) : done_(std::move(done)) {}

  // For std::stop_callback and std::condition_variable_any.
  const std::stop_token& Done() const { return done_; }
  bool IsDone() const { return done_.stop_requested(); }

  // Fails with Canceled() as soon as the context is cancelled.
  Result<> Sleep(Clock::duration duration) const;

 private:
  std::stop_token done_;
};

// The error of work that a context has ended: "Canceled".
Error Canceled();

}  // namespace ostrel::conc

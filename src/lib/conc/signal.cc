#include "lib/conc/signal.h"

#include <utility>

namespace ostrel::conc {

void Signal::Notify() {
  const std::scoped_lock lock(mutex_);
  pending_ = true;
  changed_.notify_one();
}

Signal::Wake Signal::Wait(const Context& context) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, context.Done(), [this] { return pending_; });
  return Take(context);
}

Signal::Wake Signal::Wait(const Context& context, Clock::duration timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, context.Done(), timeout, [this] { return pending_; });
  return Take(context);
}

Signal::Wake Signal::Take(const Context& context) {
  if (context.IsDone()) {
    return Wake::kCanceled;
  }
  return std::exchange(pending_, false) ? Wake::kNotified : Wake::kTimeout;
}

}  // namespace ostrel::conc

#include "mqttbroker/service/waiter.h"

#include <utility>

namespace ostrel::mqttbroker::service {

void Waiter::Wake() {
  {
    // Lets a sleeper get from its last look at the condition into the wait.
    const std::scoped_lock lock(mutex_);
  }
  woken_.notify_one();
}

void WakeBatch::Keep(std::shared_ptr<const void> owner, std::recursive_mutex& mutex) {
  kept_ = std::unique_lock(mutex);
  kept_owner_ = std::move(owner);
}

void WakeBatch::Flush() {
  kept_ = {};
  kept_owner_.reset();
  for (const auto& waiter : owed_) {
    waiter->Wake();
  }
  owed_.clear();
}

}  // namespace ostrel::mqttbroker::service

#include "mqttbroker/service/waiter.h"

namespace ostrel::mqttbroker::service {

void Waiter::Wake() {
  {
    // Lets a sleeper get from its last look at the condition into the wait.
    const std::scoped_lock lock(mutex_);
  }
  woken_.notify_one();
}

void WakeBatch::Flush() {
  for (const auto& waiter : owed_) {
    waiter->Wake();
  }
  owed_.clear();
}

}  // namespace ostrel::mqttbroker::service

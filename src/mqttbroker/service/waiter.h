#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::mqttbroker::service {

// Where one thread sleeps until others have changed some atomic variables. While it is awake, such
// a change costs them no lock. Thread-safe.
class Waiter {
 public:
  // `ready` must read sequentially consistent atomics only: then either it sees a change, or the
  // Claim behind that change sees the sleeper.
  void Wait(const auto& ready) {
    std::unique_lock lock(mutex_);
    for (asleep_ = true; !ready(); asleep_ = true) {
      woken_.wait(lock);
    }
    asleep_ = false;
  }

  // To be asked after a change. True for only one caller for each sleep, who then owes the Wake.
  [[nodiscard]] bool Claim() { return asleep_ && asleep_.exchange(false); }

  void Wake();

 private:
  std::atomic<bool> asleep_ = false;
  std::mutex mutex_;
  std::condition_variable woken_;
};

// The wake-ups that a thread owes. Putting them off lets a sender write many packets at once, not
// each by itself. Other threads rely on them, and on the release of a kept lock, so the owner must
// Flush before it blocks or calls foreign code. For one thread.
class WakeBatch {
 public:
  WakeBatch() = default;
  WakeBatch(const WakeBatch&) = delete;
  WakeBatch& operator=(const WakeBatch&) = delete;
  ~WakeBatch() { Flush(); }

  // To be called after a change that `waiter` may be waiting for.
  void Add(const std::shared_ptr<Waiter>& waiter) {
    if (waiter->Claim()) {
      owed_.push_back(waiter);
    }
  }

  // Holds `mutex` of `owner`, which this thread has just locked, until the next Flush.
  void Keep(std::shared_ptr<const void> owner, std::recursive_mutex& mutex);

  void Flush();

 private:
  std::vector<std::shared_ptr<Waiter>> owed_;
  std::shared_ptr<const void> kept_owner_;
  std::unique_lock<std::recursive_mutex> kept_;
};

}  // namespace ostrel::mqttbroker::service

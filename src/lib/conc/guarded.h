#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace ostrel::conc {

// A pointer to guarded data that holds the data's lock. It is itself a lock, so a condition
// variable can wait on it.
template <typename T, typename Lock>
class [[nodiscard]] Locked : public Lock {
 public:
  Locked(T& data, typename Lock::mutex_type& mutex, auto... how)
      : Lock(mutex, how...), data_(&data) {}

  T& operator*() const { return *data_; }
  T* operator->() const { return data_; }

 private:
  T* data_;
};

// Data that can only be reached under its mutex.
template <typename T, typename Mutex = std::mutex>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T data) : data_(std::move(data)) {}

  Locked<T, std::unique_lock<Mutex>> Lock() { return {data_, mutex_}; }
  Locked<const T, std::unique_lock<Mutex>> Lock() const { return {data_, mutex_}; }

  // Never waits. If the result is false, the data is out of bounds until its lock() has returned.
  Locked<T, std::unique_lock<Mutex>> TryLock() { return {data_, mutex_, std::try_to_lock}; }

  // Only for a SharedGuarded.
  Locked<const T, std::shared_lock<Mutex>> RLock() const { return {data_, mutex_}; }

 private:
  mutable Mutex mutex_;
  T data_{};
};

// Guarded data with many readers. Readers go first, so each must hold the lock only briefly.
template <typename T>
using SharedGuarded = Guarded<T, std::shared_mutex>;

}  // namespace ostrel::conc

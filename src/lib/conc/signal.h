#pragma once

#include <condition_variable>
#include <mutex>

#include "lib/conc/context.h"

namespace ostrel::conc {

// A mark that one thread waits for and any thread sets. It is kept until it is taken, and marks set
// meanwhile merge into it.
class Signal {
 public:
  enum class Wake { kNotified, kTimeout, kCanceled };

  // Never waits.
  void Notify();

  // Both take the mark. Cancellation wins over a pending mark.
  Wake Wait(const Context& context);
  Wake Wait(const Context& context, Clock::duration timeout);

 private:
  Wake Take(const Context& context);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  bool pending_ = false;
};

}  // namespace ostrel::conc

#pragma once

#include <thread>

#include "lib/conc/context.h"
#include "lib/conc/daemon.h"
#include "lib/conc/signal.h"

namespace ostrel::conc {

// Between Start and Stop, runs `poll` at once, then `period` after the end of each run and on
// request. Refresh is thread-safe; the rest belongs to the owner's thread.
class Poller {
 public:
  Poller(Clock::duration period, Task poll);

  void Start();

  // Cancels a run under way and waits for it. Returns whether the poller was running.
  bool Stop();

  // Never waits; requests made during a run merge into one further run.
  void Refresh() { refresh_.Notify(); }

 private:
  Clock::duration period_;
  Task poll_;
  Signal refresh_;
  std::jthread task_;  // Last, so that it is joined before the rest is destroyed.
};

}  // namespace ostrel::conc

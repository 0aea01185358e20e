#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <stop_token>
#include <thread>

#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/result.h"

namespace ostrel::conc {

using Task = std::function<void(const Context&)>;

// Runs `work`. An exception that escapes it is logged, and ends nothing but that work.
void RunGuarded(const std::function<void()>& work) noexcept;

// Runs `task` through RunGuarded on a new thread. Destroying or replacing the thread object cancels
// the task and waits for it. Throws std::system_error if the system has no thread left.
[[nodiscard]] std::jthread DaemonFunc(Task task);

// Runs tasks that come and go, each on its own thread, and ends them together. A task that has
// returned leaves nothing behind. Thread-safe.
class DaemonPool {
 public:
  DaemonPool() = default;
  DaemonPool(const DaemonPool&) = delete;
  DaemonPool& operator=(const DaemonPool&) = delete;
  ~DaemonPool() { Close(); }

  // Fails if the system has no thread left. After Close, the task starts out cancelled.
  Result<> Run(Task task);

  // Waits until no task is running. False if the time is up first.
  [[nodiscard]] bool AwaitIdle(Clock::duration timeout);

  // Cancels all tasks and waits for them, so none of them may call it.
  void Close();

 private:
  using Threads = std::list<std::jthread>;

  struct State {
    Threads running;
    Threads finished;  // Joined by a thread that finishes later, or by Close.
  };

  void Retire(Threads::iterator thread);

  std::stop_source stop_;
  Guarded<State> state_;
  std::condition_variable retired_;
};

}  // namespace ostrel::conc

#include "lib/conc/daemon.h"

#include <system_error>
#include <utility>

#include "logging/logging.h"

namespace ostrel::conc {
namespace {

constexpr logging::Logger kDaemonLog("daemon");

}  // namespace

void RunGuarded(const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (const std::exception& exception) {
    kDaemonLog.Error("Recovering from panic: {}", exception.what());
  }
}

std::jthread DaemonFunc(Task task) {
  return std::jthread(
      [task = std::move(task)](const std::stop_token& done) { RunGuarded([&] { task(done); }); });
}

Result<> DaemonPool::Run(Task task) {
  Threads added(1);
  const auto thread = added.begin();
  const auto state = state_.Lock();  // Keeps the thread from retiring before it is entered.
  try {
    *thread = std::jthread([this, thread, task = std::move(task)]() mutable {
      RunGuarded([&] { task(stop_.get_token()); });
      task = nullptr;
      Retire(thread);
    });
  } catch (const std::system_error& error) {
    return SystemError("starting a thread", error.code().value());
  }
  state->running.splice(state->running.end(), added);
  return {};
}

bool DaemonPool::AwaitIdle(Clock::duration timeout) {
  auto state = state_.Lock();
  return retired_.wait_for(state, timeout, [&] { return state->running.empty(); });
}

void DaemonPool::Close() {
  stop_.request_stop();
  Threads finished;  // Joined after the lock is released.
  auto state = state_.Lock();
  retired_.wait(state, [&] { return state->running.empty(); });
  finished.swap(state->finished);
}

void DaemonPool::Retire(Threads::iterator thread) {
  // Joins those that finished before, and only then lets itself be joined: a thread that waited
  // for one that waits in turn would make a storm of connections end one at a time.
  Threads earlier = std::exchange(state_.Lock()->finished, {});
  earlier.clear();
  const auto state = state_.Lock();
  state->finished.splice(state->finished.end(), state->running, thread);
  retired_.notify_all();
}

}  // namespace ostrel::conc

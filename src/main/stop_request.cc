#include "main/stop_request.h"

#include <pthread.h>

#include <csignal>
#include <utility>

#include "lib/conc/daemon.h"
#include "lib/conc/signal.h"
#include "main/log.h"

namespace ostrel::main {
namespace {

sigset_t StopSignals() {
  sigset_t signals{};
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Lets a signal that this thread has taken have its default effect after all.
void Redeliver(int signal) {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  std::raise(signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace

StopRequest::StopRequest() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  watcher_ = conc::DaemonFunc(std::bind_front(&StopRequest::WatchSignals, this));
}

StopRequest::~StopRequest() {
  watcher_.request_stop();
  pthread_kill(watcher_.native_handle(), SIGINT);  // Ends its wait.
}

std::function<void(Error)> StopRequest::ServeErr() {
  return [this](Error error) { Request(std::move(error)); };
}

Result<> StopRequest::Wait() const {
  conc::Signal().Wait(Context());
  Result<> outcome = *outcome_.Lock();
  if (outcome) {
    kLog.Trace("Shutdown signal received");
  }
  return outcome;
}

void StopRequest::Request(Result<> outcome) {
  const auto kept = outcome_.Lock();
  // A start-up step that was under way when the signal came may still fail.
  if (stop_.request_stop() || (*kept && !outcome)) {
    *kept = std::move(outcome);
  }
}

void StopRequest::WatchSignals(const conc::Context& context) {
  const sigset_t signals = StopSignals();
  for (int signal = 0; sigwait(&signals, &signal) == 0 && !context.IsDone();) {
    if (catching_) {
      Request({});
    } else {
      Redeliver(signal);
    }
  }
}

}  // namespace ostrel::main

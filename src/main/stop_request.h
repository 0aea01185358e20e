#pragma once

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/result.h"

namespace ostrel::main {

// The first of the events that end the service: an interrupt or terminate signal, or the error of a
// server. Thread-safe. It must be made before any other thread, since those inherit from it that
// they leave the two signals alone.
class StopRequest {
 public:
  StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;
  ~StopRequest();

  // Until this is called, a signal ends the process at once.
  void CatchSignals() { catching_ = true; }

  // Never blocks. An outcome after the first is dropped.
  void Request(Result<> outcome);

  // What servers report their errors to.
  std::function<void(Error)> ServeErr();

  // Cancelled by the request.
  conc::Context Context() const { return stop_.get_token(); }

  // Waits for the request. A signal is a success.
  Result<> Wait() const;

 private:
  void WatchSignals(const conc::Context& context);

  std::stop_source stop_;
  conc::Guarded<Result<>> outcome_;
  std::atomic<bool> catching_ = false;
  std::jthread watcher_;
};

}  // namespace ostrel::main

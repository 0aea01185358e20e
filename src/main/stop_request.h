#pragma once

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/result.h"

namespace ostrel::main {

// The events that end the service: an interrupt or terminate signal, or an error of a server or of
// the start-up. The first one ends it; the outcome is the first error, also one after a signal.
// Thread-safe. It must be made before any other thread, since those inherit from it that they leave
// the two signals alone.
class StopRequest {
 public:
  StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;
  ~StopRequest();

  // Until this is called, a signal ends the process at once.
  void CatchSignals() { catching_ = true; }

  // Never blocks.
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

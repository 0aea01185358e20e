#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/conc/signal.h"

namespace ostrel::mqtt {

// Reads objects back a fixed time after they were written, all on one thread. When that falls
// behind, one read serves all of an object's overdue requests, so the backlog stays bounded.
// Start and Stop belong to the owner's thread.
class ReadBacks {
 public:
  ReadBacks(conc::Clock::duration delay, std::function<void(const std::string& id)> read);

  void Start();

  // Waits for a read under way; the others never happen.
  void Stop() { task_ = {}; }

  // Thread-safe, and never waits.
  void Schedule(std::string id);

 private:
  struct Request {
    std::string id;
    conc::Clock::time_point due;
  };

  void Run(const conc::Context& context);
  std::optional<Request> Oldest() const;

  conc::Clock::duration delay_;
  std::function<void(const std::string&)> read_;
  conc::Guarded<std::deque<Request>> requests_;  // Oldest first.
  conc::Signal scheduled_;
  std::jthread task_;
};

}  // namespace ostrel::mqtt

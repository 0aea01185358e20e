#include "lib/conc/poller.h"

#include <utility>

namespace ostrel::conc {

Poller::Poller(Clock::duration period, Task poll) : period_(period), poll_(std::move(poll)) {}

void Poller::Start() {
  task_ = DaemonFunc([this](const Context& context) {
    do {
      RunGuarded([&] { poll_(context); });
    } while (refresh_.Wait(context, period_) != Signal::Wake::kCanceled);
  });
}

bool Poller::Stop() { return std::exchange(task_, {}).joinable(); }

}  // namespace ostrel::conc

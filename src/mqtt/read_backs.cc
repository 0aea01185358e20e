#include "mqtt/read_backs.h"

#include <utility>

#include "lib/conc/daemon.h"

namespace ostrel::mqtt {

ReadBacks::ReadBacks(conc::Clock::duration delay, std::function<void(const std::string&)> read)
    : delay_(delay), read_(std::move(read)) {}

void ReadBacks::Start() { task_ = conc::DaemonFunc(std::bind_front(&ReadBacks::Run, this)); }

void ReadBacks::Schedule(std::string id) {
  requests_.Lock()->push_back({std::move(id), conc::Clock::now() + delay_});
  scheduled_.Notify();
}

void ReadBacks::Run(const conc::Context& context) {
  while (scheduled_.Wait(context) == conc::Signal::Wake::kNotified) {
    while (const std::optional<Request> next = Oldest()) {
      if (!context.Sleep(next->due - conc::Clock::now())) {
        return;
      }
      const auto now = conc::Clock::now();
      std::erase_if(*requests_.Lock(), [&](const Request& request) {
        return request.id == next->id && request.due <= now;
      });
      conc::RunGuarded([&] { read_(next->id); });
    }
  }
}

std::optional<ReadBacks::Request> ReadBacks::Oldest() const {
  const auto requests = requests_.Lock();
  return requests->empty() ? std::nullopt : std::optional(requests->front());
}

}  // namespace ostrel::mqtt

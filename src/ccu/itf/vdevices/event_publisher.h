#pragma once

#include <string_view>

#include "lib/any/value.h"

namespace ostrel::ccu::itf::vdevices {

// Hears of the values that parameters take. Called by many threads at once, each of which may hold
// the lock of the channel at `address`.
class EventPublisher {
 public:
  virtual ~EventPublisher() = default;

  virtual void PublishEvent(std::string_view address, std::string_view value_key,
                            const any::Value& value) = 0;
};

// Hands each event to two publishers in turn.
class TeeEventPublisher final : public EventPublisher {
 public:
  TeeEventPublisher(EventPublisher& first, EventPublisher& second)
      : first_(first), second_(second) {}

  void PublishEvent(std::string_view address, std::string_view value_key,
                    const any::Value& value) override {
    first_.PublishEvent(address, value_key, value);
    second_.PublishEvent(address, value_key, value);
  }

 private:
  EventPublisher& first_;
  EventPublisher& second_;
};

}  // namespace ostrel::ccu::itf::vdevices

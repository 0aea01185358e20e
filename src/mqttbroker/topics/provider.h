#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "mqttbroker/message/publish.h"

namespace ostrel::mqttbroker::topics {

// Receives a message, which is valid until it returns, on the thread of whoever published it.
using OnPublishFunc = std::function<Result<>(const message::PublishMessage&)>;

// Subscribers are told apart by the address of their callback. A delivery that is under way keeps
// the callback alive, so it may still be called when Unsubscribe has returned.
using Subscriber = std::shared_ptr<const OnPublishFunc>;

struct Subscription {
  Subscriber subscriber;
  std::uint8_t qos = 0;
};

// A store of subscriptions and retained messages. Thread-safe.
class Provider {
 public:
  virtual ~Provider() = default;

  // Returns the granted QoS. Subscribing to a filter again only replaces that.
  virtual Result<std::uint8_t> Subscribe(std::string_view filter, std::uint8_t qos,
                                         const Subscriber& subscriber) = 0;

  // A null subscriber stands for all of the filter's.
  virtual Result<> Unsubscribe(std::string_view filter, const Subscriber& subscriber) = 0;

  // Replaces `matches` by every subscription whose filter matches, with its QoS limited to `qos`.
  virtual Result<> Subscribers(std::string_view topic, std::uint8_t qos,
                               std::vector<Subscription>& matches) const = 0;

  // Keeps a clone as its topic's retained message, or deletes that if the payload is empty.
  virtual Result<> Retain(const message::PublishMessage& msg) = 0;

  // Appends the retained messages that match, which keep their bytes alive.
  virtual Result<> Retained(std::string_view filter,
                            std::vector<message::PublishMessage>& matches) const = 0;

  // Forgets everything.
  virtual void Close() = 0;
};

using Manager = std::shared_ptr<Provider>;

// The process-wide registry of stores, which holds "mem" from the start. Thread-safe.
Result<> Register(std::string_view name, std::shared_ptr<Provider> provider);
Result<Manager> NewManager(std::string_view name);

}  // namespace ostrel::mqttbroker::topics

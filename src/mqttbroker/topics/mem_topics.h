/*
 * Keeps subscriptions in a tree of filters and retained messages in a tree of topics. Calls that
 * only search share a tree's lock, while those that change the tree hold it alone. No method holds
 * both locks at once.
 */
#pragma once

#include <optional>
#include <vector>

#include "lib/conc/guarded.h"
#include "mqttbroker/topics/provider.h"
#include "mqttbroker/topics/tree.h"

namespace ostrel::mqttbroker::topics {

// The store in memory: two trees, each with its own lock. No callback is called or destroyed under
// either.
class MemTopics final : public Provider {
 public:
  Result<std::uint8_t> Subscribe(std::string_view filter, std::uint8_t qos,
                                 const Subscriber& subscriber) override;
  Result<> Unsubscribe(std::string_view filter, const Subscriber& subscriber) override;
  Result<> Subscribers(std::string_view topic, std::uint8_t qos,
                       std::vector<Subscription>& matches) const override;
  Result<> Retain(const message::PublishMessage& msg) override;
  Result<> Retained(std::string_view filter,
                    std::vector<message::PublishMessage>& matches) const override;
  void Close() override;

 private:
  struct Subscribed {
    std::vector<Subscription> subs;

    bool Empty() const { return subs.empty(); }
  };

  struct Kept {
    std::optional<message::PublishMessage> msg;

    // True for a node that only leads to longer topics.
    bool Empty() const { return !msg; }
  };

  // Takes the lock itself, so a caller mustn't hold that of `retained_`.
  Result<> DeleteRetained(std::string_view topic);

  conc::SharedGuarded<Tree<Subscribed>> subscriptions_;
  conc::SharedGuarded<Tree<Kept>> retained_;
};

}  // namespace ostrel::mqttbroker::topics

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "mqttbroker/message/subscribe.h"
#include "mqttbroker/service/outbox.h"
#include "mqttbroker/sessions/session.h"
#include "mqttbroker/topics/provider.h"

namespace ostrel::mqttbroker::service {

// What the peer of one connection has subscribed, in the topic tree and in its session. For the
// processor's thread.
class Subscriptions {
 public:
  Subscriptions(std::shared_ptr<Outbox> outbox, sessions::Session& session,
                topics::Provider& topics);

  // Subscribes the filters that the session remembers.
  Result<> Resume();

  // Answers with the SUBACK, and then the retained messages. No live message comes in between.
  Result<> Subscribe(const message::SubscribeMessage& request, WakeBatch& batch);

  // Answers with the UNSUBACK.
  Result<> Unsubscribe(const message::UnsubscribeMessage& request, WakeBatch& batch);

  // Leaves the topic tree. The session keeps the filters.
  void Suspend();

 private:
  Result<std::uint8_t> Enter(std::string_view filter, std::uint8_t qos);

  // Adds their number to `count`.
  Result<> SendRetained(std::string_view filter, std::uint8_t qos, size_t& count, WakeBatch& batch);

  std::shared_ptr<Outbox> outbox_;
  sessions::Session& session_;
  topics::Provider& topics_;
  topics::Subscriber onpub_;

  // What `onpub_` is in the tree for. Another connection may change the session's filters.
  std::set<std::string, std::less<>> filters_;
};

}  // namespace ostrel::mqttbroker::service

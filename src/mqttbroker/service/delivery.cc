/*
 * Hands a published message to the callbacks that the topic tree finds for it. A received message
 * goes through ApplyRetain first and then through Deliver, so its subscribers see it without the
 * RETAIN flag. Sends to peers share one batch of put-off wake-ups, while any other callback runs
 * after a flush, as it may block.
 */
#include "mqttbroker/service/delivery.h"

#include <utility>

#include "lib/scope_exit.h"
#include "mqttbroker/service/log.h"

namespace ostrel::mqttbroker::service {
namespace {

// The one kind of callback that is known not to block without flushing a batch.
struct Peer {
  // Reports a failure itself. A connection that has ended costs its publishers nothing more.
  void Send(const message::PublishMessage& msg, WakeBatch& batch, const Outbox* home) const {
    if (outbox->Closed()) {
      return;
    }
    // Comparing the pointers tells whether the caller is this connection's own processor, which
    // would otherwise wait for acknowledgements that it alone can handle.
    const auto sent = outbox.get() == home ? outbox->PublishFromProcessor(msg, batch)
                                           : outbox->Publish(msg, nullptr, batch);
    if (!sent) {
      outbox->ReportDeliveryFailure(sent.error());
    }
  }

  Result<> operator()(const message::PublishMessage& msg) const {
    WakeBatch batch;
    Send(msg, batch, nullptr);
    return {};
  }

  std::shared_ptr<Outbox> outbox;
};

Result<> Call(const topics::OnPublishFunc& callback, const message::PublishMessage& msg,
              WakeBatch& batch, const Outbox* home) {
  if (const auto* peer = callback.target<Peer>()) {
    peer->Send(msg, batch, home);
    return {};
  }
  batch.Flush();
  return callback(msg);
}

}  // namespace

topics::Subscriber NewPeerSubscriber(std::shared_ptr<Outbox> outbox) {
  return std::make_shared<const topics::OnPublishFunc>(Peer{std::move(outbox)});
}

Result<> ApplyRetain(topics::Provider& topics, message::PublishMessage& msg) {
  if (!msg.Retain()) {
    return {};
  }
  auto retained = topics.Retain(msg);
  // Must follow Retain, which gets the message with the flag still set. It happens after a failure
  // too, so that the caller can go on delivering.
  msg.SetRetain(false);
  return retained;
}

Result<> Deliver(const topics::Provider& topics, const message::PublishMessage& msg,
                 std::vector<topics::Subscription>& scratch, WakeBatch& batch, const Outbox* home) {
  const ScopeExit release([&] { scratch.clear(); });
  RETURN_IF_ERROR(topics.Subscribers(msg.Topic(), msg.QoS(), scratch));
  for (const auto& [subscriber, qos] : scratch) {
    // A fresh copy for each, so that a subscription with QoS 0 does not lower what the next one
    // gets.
    message::PublishMessage limited = msg;
    limited.LimitQoS(qos);
    if (const auto delivered = Call(*subscriber, limited, batch, home); !delivered) {
      kLog.Warning("{}", delivered.error());
    }
  }
  return {};
}

}  // namespace ostrel::mqttbroker::service

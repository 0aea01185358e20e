/*
 * Keeps three records of the peer's filters in step: the topic tree, the session and `filters_`.
 * Enter adds to the tree and to `filters_`, and Subscribe adds to the session as well. Unsubscribe
 * removes from all three, while Suspend leaves the session alone, so that a later Resume can enter
 * the same filters again. The tree knows this connection by `onpub_`, which is passed both to
 * subscribe and to unsubscribe.
 */
#include "mqttbroker/service/subscriptions.h"

#include <tuple>
#include <utility>
#include <vector>

#include "lib/text/unicode.h"
#include "mqttbroker/message/signals.h"
#include "mqttbroker/service/delivery.h"
#include "mqttbroker/service/log.h"

namespace ostrel::mqttbroker::service {

Subscriptions::Subscriptions(std::shared_ptr<Outbox> outbox, sessions::Session& session,
                             topics::Provider& topics)
    : outbox_(std::move(outbox)),
      session_(session),
      topics_(topics),
      onpub_(NewPeerSubscriber(outbox_)) {}

// Notes the filter only once the tree has taken it, so Suspend removes no more than was entered. A
// filter that is entered twice stays in the set once.
Result<std::uint8_t> Subscriptions::Enter(std::string_view filter, std::uint8_t qos) {
  ASSIGN_OR_RETURN(const std::uint8_t granted, topics_.Subscribe(filter, qos, onpub_));
  filters_.emplace(filter);
  return granted;
}

Result<> Subscriptions::Resume() {
  ASSIGN_OR_RETURN(const auto filters, session_.Topics());
  for (const auto& [filter, qos] : filters) {
    // A filter that the tree refuses does not keep the others from being resumed.
    std::ignore = Enter(filter, qos);
  }
  return {};
}

Result<> Subscriptions::Subscribe(const message::SubscribeMessage& request, WakeBatch& batch) {
  // A live message that overtook a retained one would leave the peer with the older state.
  const auto reserved = outbox_->Reserve(batch);
  const auto& filters = request.Topics();
  message::SubackMessage suback;
  suback.SetPacketID(request.PacketID());
  for (size_t i = 0; i < filters.size(); ++i) {
    const auto granted = Enter(filters[i], request.Qos()[i]);
    // A refused filter gets a code too, so that code i always belongs to filter i. If the second
    // of three is refused, the loop below skips index 1 and still finds the right code at index 2.
    RETURN_IF_ERROR(suback.AddReturnCode(granted.value_or(message::kQosFailure)));
    if (granted) {
      // The session stores the requested QoS and not the granted one, so Resume repeats the
      // original request.
      RETURN_IF_ERROR(session_.AddTopic(filters[i], request.Qos()[i]));
    }
  }
  RETURN_IF_ERROR(outbox_->Write(suback, batch));

  // Filter by filter, as one packet can ask for the whole store many thousand times.
  size_t count = 0;
  for (size_t i = 0; i < filters.size(); ++i) {
    if (const std::uint8_t qos = suback.ReturnCodes()[i]; qos != message::kQosFailure) {
      RETURN_IF_ERROR(SendRetained(filters[i], qos, count, batch));
    }
  }
  return {};
}

Result<> Subscriptions::SendRetained(std::string_view filter, std::uint8_t qos, size_t& count,
                                     WakeBatch& batch) {
  std::vector<message::PublishMessage> retained;
  // A failed lookup is only logged, as the subscription itself stands and its SUBACK is already
  // written.
  if (const auto found = topics_.Retained(filter, retained); !found) {
    kLog.Warning("Getting retained messages failed: {}", found.error());
  }
  // A running total over the request: two filters with 2 and 3 retained messages log 2 and then 5.
  count += retained.size();
  kLog.Debug("({}) Subscribing topic {}, {} retained messages", outbox_->Label(),
             text::Quote(filter), count);
  for (message::PublishMessage& msg : retained) {
    msg.LimitQoS(qos);
    if (auto sent = outbox_->PublishFromProcessor(msg, batch); !sent) {
      kLog.Warning("({}) Error publishing retained message: {}", outbox_->Label(), sent.error());
      return sent;
    }
  }
  return {};
}

Result<> Subscriptions::Unsubscribe(const message::UnsubscribeMessage& request, WakeBatch& batch) {
  for (const std::string_view filter : request.Topics()) {
    // Unsubscribing a filter that was never subscribed is no error in MQTT and is still answered
    // with an UNSUBACK.
    std::ignore = topics_.Unsubscribe(filter, onpub_);
    filters_.erase(std::string(filter));
    RETURN_IF_ERROR(session_.RemoveTopic(filter));
  }
  message::UnsubackMessage unsuback(request.PacketID());
  return outbox_->Write(unsuback, batch);
}

void Subscriptions::Suspend() {
  // The exchange empties `filters_` first, so a second call finds nothing to do. One failure does
  // not stop the loop, as the other filters must still leave the tree.
  for (const std::string& filter : std::exchange(filters_, {})) {
    if (const auto left = topics_.Unsubscribe(filter, onpub_); !left) {
      kLog.Error("({}) Unsubscribing topic {} failed: {}", outbox_->Label(), text::Quote(filter),
                 left.error());
    }
  }
}

}  // namespace ostrel::mqttbroker::service

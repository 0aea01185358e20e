#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "lib/conc/context.h"
#include "mqttbroker/message/packet.h"
#include "mqttbroker/service/buffer.h"
#include "mqttbroker/service/outbox.h"
#include "mqttbroker/service/subscriptions.h"
#include "mqttbroker/sessions/session.h"
#include "mqttbroker/topics/provider.h"

namespace ostrel::mqttbroker::service {

// Takes the packets of a connection out of its ring and acts on them, the same on the broker's and
// on the client's side. For one thread, on which it also delivers what the peer publishes.
class Processor {
 public:
  // `received` is what has come over the connection before.
  Processor(Buffer& in, Outbox& outbox, Subscriptions& subscriptions, sessions::Session& session,
            topics::Provider& topics, Stat received);

  // Returns when the stream ends or breaks, on a DISCONNECT, or once the context is cancelled.
  void Run(const conc::Context& context);

  // Delivers a message as if the peer had published it.
  void PublishWill(const message::PublishMessage& will);

  bool SawDisconnect() const { return ending_ == Ending::kDisconnect; }
  Stat Received() const { return received_; }

 private:
  enum class Ending { kDisconnect, kFailure };

  Result<size_t> PeekMessageSize();
  Result<message::Packet> PeekMessage(size_t total);
  void ProcessNext();
  // Drops a PUBLISH that the ring cannot hold, and acknowledges it. Other packets end the
  // connection.
  void PassOver(size_t total);
  void Fail(std::string_view step, const Error& error);

  Result<> ProcessIncoming(message::Packet& packet);
  Result<> ProcessPublish(message::PublishMessage& msg);
  Result<> ProcessRelease(message::PubrelMessage& pubrel);
  Result<> ProcessAck(Outbox::Queue queue, message::Message& ack);
  void Complete(const sessions::AckMsg& entry);
  Result<> OnPublish(message::PublishMessage& msg);
  Result<> Answer(message::Message&& answer) { return outbox_.Write(answer, batch_); }

  const std::string& Label() const { return outbox_.Label(); }

  Buffer& in_;
  Outbox& outbox_;
  Subscriptions& subscriptions_;
  sessions::Session& session_;
  topics::Provider& topics_;
  Stat received_;
  std::optional<Ending> ending_;
  WakeBatch batch_;
  size_t batched_bytes_ = 0;  // Of input, since the last regular flush.

  // Empty between packets, and kept for their memory.
  std::vector<topics::Subscription> subs_;
  std::vector<sessions::AckMsg> acked_;
};

}  // namespace ostrel::mqttbroker::service

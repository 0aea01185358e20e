/*
 * Turns the bytes of the input ring into actions, one packet after another on a single thread. A
 * packet is peeked, decoded and dispatched by its type, and committed only after that, so its
 * bytes stay in place while handlers use them. Handlers answer through the outbox, settle
 * acknowledgements with its queues, and deliver publishes through the topic tree, those with QoS 2
 * only once they are released. A handler's error is logged and the loop goes on, whereas setting
 * ending_ stops it. Wake-ups gather in batch_, which must be flushed before the thread leaves or
 * runs a completion callback.
 */
#include "mqttbroker/service/processor.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "lib/overloaded.h"
#include "lib/scope_exit.h"
#include "mqttbroker/service/delivery.h"
#include "mqttbroker/service/log.h"

namespace ostrel::mqttbroker::service {
namespace {

using message::Type;
using Queue = Outbox::Queue;

// Wake-ups are put off for at most this much input.
constexpr size_t kMaxBatchedBytes = 8192;

bool IsInAckFlow(Type type) {
  return type == Type::kPublish || type == Type::kPubrec || type == Type::kPubrel ||
         type == Type::kPubcomp || type == Type::kPingreq;
}

// Decodes what an acknowledgement queue has kept.
std::optional<message::Packet> Restore(Type type, std::string_view bytes) {
  auto packet = message::Decode(bytes);
  if (!packet) {
    kLog.Warning("Error decoding {} message: {}", Name(type), packet.error());
    return std::nullopt;
  }
  return std::move(*packet);
}

}  // namespace

Processor::Processor(Buffer& in, Outbox& outbox, Subscriptions& subscriptions,
                     sessions::Session& session, topics::Provider& topics, Stat received)
    : in_(in),
      outbox_(outbox),
      subscriptions_(subscriptions),
      session_(session),
      topics_(topics),
      received_(received) {}

void Processor::Run(const conc::Context& context) {
  // Without this, the sender could sleep on while the last answers lie in the ring.
  const ScopeExit flush([this] { batch_.Flush(); });
  while (!ending_ && !context.IsDone()) {
    ProcessNext();
  }
}

void Processor::PublishWill(const message::PublishMessage& will) {
  const ScopeExit flush([this] { batch_.Flush(); });
  // A copy, since OnPublish clears the RETAIN flag of what it is given.
  message::PublishMessage msg = will;
  // OnPublish has already logged the error, and there is no peer to tell.
  std::ignore = OnPublish(msg);
}

// Asks for one byte more until the length field is complete, and commits nothing, so PeekMessage
// starts at the same first byte. With 0x30 0xAC 0x02, the second byte has its continuation bit set
// and the third ends the field: 44 + 2 * 128 = 300, which makes 303 bytes with the header.
Result<size_t> Processor::PeekMessageSize() {
  for (size_t size = message::kMinHeaderLength; size <= message::kMaxHeaderLength; ++size) {
    ASSIGN_OR_RETURN(const std::string_view start, in_.ReadWait(size, batch_));
    if (const auto frame = message::ParseFrame(start)) {
      return frame->Total();
    }
  }
  return Error("sendrecv/peekMessageSize: 4th byte of remaining length has continuation bit set");
}

Result<message::Packet> Processor::PeekMessage(size_t total) {
  ASSIGN_OR_RETURN(const std::string_view bytes, in_.ReadWait(total, batch_));
  return message::Decode(bytes);
}

void Processor::ProcessNext() {
  const auto total = PeekMessageSize();
  if (!total) {
    return Fail("peeking next message size", total.error());
  }
  // The ring could never hold such a packet whole, so waiting for all of it would be in vain.
  if (*total > in_.Size()) {
    return PassOver(*total);
  }
  auto packet = PeekMessage(*total);
  if (!packet) {
    return Fail("peeking next message", packet.error());
  }
  received_.Count(*total);
  batched_bytes_ += *total;

  // An error here does not end the connection. The packet is committed below all the same, so it
  // is not processed twice.
  if (const auto processed = ProcessIncoming(*packet); !processed) {
    const message::Message& msg = AsMessage(*packet);
    if (IsInAckFlow(msg.Type())) {
      kLog.Warning("({}) Error processing acknowledged message: {}", Label(), processed.error());
    }
    kLog.Warning("({}) Error processing {}: {}", Label(), msg.Name(), processed.error());
  }
  // Must come after the processing, as it gives the packet's bytes back to the ring for new input.
  if (const auto committed = in_.ReadCommit(*total); !committed) {
    kLog.Error("({}) Error committing {} read bytes: {}", Label(), *total, committed.error());
    ending_ = Ending::kFailure;
  }
  // With packets of 100 bytes, the flush comes after the 82nd, at 8200 bytes.
  if (batched_bytes_ >= kMaxBatchedBytes) {
    batch_.Flush();
    batched_bytes_ = 0;
  }
}

void Processor::PassOver(size_t total) {
  // The packet is larger than the ring, so a full ring is the most of its start that can be seen
  // at once.
  const auto start = in_.ReadWait(in_.Size(), batch_);
  if (!start) {
    return Fail("peeking next message", start.error());
  }
  const auto head = message::ReadPublishHead(*start);
  if (!head) {
    // PeekMessage is called for its error alone, which goes into the log.
    return Fail("peeking next message", PeekMessage(total).error());  // Only a PUBLISH can go.
  }
  const std::string topic(head->topic);  // The view ends with the bytes that are passed over.
  const std::uint8_t qos = head->qos;
  const std::uint16_t id = head->packet_id;
  kLog.Error(
      "({}) Passing over a message of {} bytes on topic {}, more than the buffer of {} bytes",
      Label(), total, topic, in_.Size());
  // A peek may give less than was asked for, so the size of what it gave is what counts. Stopping
  // at exactly `total` bytes leaves the ring at the start of the next packet.
  for (size_t left = total; left > 0;) {
    const auto held = in_.ReadPeek(std::min(left, Buffer::kChunkSize), batch_);
    if (!held) {
      return Fail("passing over a message", held.error());
    }
    std::ignore = in_.ReadCommit(held->size());
    left -= held->size();
  }
  received_.Count(total);

  // Else the peer would send it again, on every connection of a session that it keeps.
  Result<> acknowledged;
  if (qos == 1) {
    acknowledged = Answer(message::PubackMessage(id));
  } else if (qos == 2) {
    acknowledged = Answer(message::PubrecMessage(id));
  }
  if (!acknowledged) {
    kLog.Warning("({}) Error processing PUBLISH: {}", Label(), acknowledged.error());
  }
}

void Processor::Fail(std::string_view step, const Error& error) {
  // A plain end of the stream stops the loop like any other failure, but without a log line.
  if (!IsEOF(error)) {
    kLog.Warning("({}) Error {}: {}", Label(), step, error);
  }
  ending_ = Ending::kFailure;
}

Result<> Processor::ProcessIncoming(message::Packet& packet) {
  using namespace message;
  return std::visit(
      Overloaded{
          [&](PublishMessage& msg) { return ProcessPublish(msg); },
          [&](PubackMessage& ack) { return ProcessAck(Queue::kPub1ack, ack); },
          [&](PubrecMessage& ack) -> Result<> {
            // PUBREC and PUBCOMP go to the same queue, as they are two steps of one QoS 2 sending.
            // PUBREL answers just a PUBREC that the queue has accepted.
            RETURN_IF_ERROR(ProcessAck(Queue::kPub2out, ack));
            return Answer(PubrelMessage(ack.PacketID()));
          },
          [&](PubrelMessage& pubrel) { return ProcessRelease(pubrel); },
          [&](PubcompMessage& ack) { return ProcessAck(Queue::kPub2out, ack); },
          [&](SubscribeMessage& request) { return subscriptions_.Subscribe(request, batch_); },
          [&](SubackMessage& ack) { return ProcessAck(Queue::kSuback, ack); },
          [&](UnsubscribeMessage& request) { return subscriptions_.Unsubscribe(request, batch_); },
          [&](UnsubackMessage& ack) { return ProcessAck(Queue::kUnsuback, ack); },
          [&](PingreqMessage&) { return Answer(PingrespMessage()); },
          [&](PingrespMessage& ack) { return ProcessAck(Queue::kPingack, ack); },
          [&](DisconnectMessage&) {
            // Run notices this after the packet has been committed. SawDisconnect then tells a
            // proper goodbye from a broken stream.
            ending_ = Ending::kDisconnect;
            return Result<>();
          },
          [&](Message& other) -> Result<> {
            return Errorf("({}) Invalid message type: {}", Label(), other.Name());
          }},
      packet);
}

Result<> Processor::ProcessPublish(message::PublishMessage& msg) {
  if (msg.QoS() == 1) {
    // Acknowledged before delivery, so the peer does not wait for the subscribers. If the answer
    // cannot be written, the message is not delivered.
    RETURN_IF_ERROR(Answer(message::PubackMessage(msg.PacketID())));
  }
  if (msg.QoS() < 2) {
    return OnPublish(msg);
  }
  auto pub2in = session_.Pub2in().Lock();
  // A repeated PUBLISH whose identifier is already held is let through even when there is no room,
  // so a peer that merely resends is not cut off.
  if (!pub2in->HasRoom(msg.Len()) && !pub2in->Contains(msg.PacketID())) {
    pub2in.unlock();
    outbox_.Abort("Too many unreleased messages");
    ending_ = Ending::kFailure;
    // Not an error, as Abort has logged the reason and ending_ stops the loop.
    return {};
  }
  // Must succeed before the PUBREC goes out, since the peer then answers with a PUBREL that has to
  // find the message here.
  RETURN_IF_ERROR(pub2in->Hold(msg));
  // Answer takes the writer's lock, which comes before all others, so pub2in must not be held
  // while it does.
  pub2in.unlock();
  return Answer(message::PubrecMessage(msg.PacketID()));
}

Result<> Processor::ProcessRelease(message::PubrelMessage& pubrel) {
  const ScopeExit clear([this] { acked_.clear(); });
  {
    // Only the bookkeeping runs under this lock. Delivery below may take writers' locks, so the
    // released entries are collected in acked_ first.
    const auto pub2in = session_.Pub2in().Lock();
    RETURN_IF_ERROR(pub2in->Ack(pubrel));
    pub2in->Acked(acked_);
  }
  for (const sessions::AckMsg& entry : acked_) {
    message::PublishMessage held;
    if (const auto read = held.Decode(entry.msgbuf); !read) {
      // A message that cannot be decoded or delivered does not hold up the others, nor the
      // PUBCOMP, without which the peer could not finish its side.
      kLog.Warning("Error decoding {} message: {}", held.Name(), read.error());
    } else if (const auto delivered = OnPublish(held); !delivered) {
      kLog.Warning("({}) Error processing acknowledged {} message: {}", Label(), held.Name(),
                   delivered.error());
    }
  }
  return Answer(message::PubcompMessage(pubrel.PacketID()));
}

Result<> Processor::ProcessAck(Queue queue, message::Message& ack) {
  const ScopeExit clear([this] { acked_.clear(); });
  RETURN_IF_ERROR(outbox_.InFlight().Ack(queue, ack, acked_));
  for (const sessions::AckMsg& entry : acked_) {
    if (entry.on_complete) {
      Complete(entry);
    }
  }
  // If no entry has left the queue, there is no new room and the backlog need not be tried.
  if (!acked_.empty()) {
    outbox_.SendBacklog(batch_);
  }
  return {};
}

void Processor::Complete(const sessions::AckMsg& entry) {
  const auto sent = Restore(entry.mtype, entry.msgbuf);
  const auto ack = Restore(entry.state, entry.ackbuf);
  // Restore has logged which of the two is unreadable. The callback is then not called at all,
  // rather than with half of its arguments.
  if (!sent || !ack) {
    return;
  }
  // The callback is foreign code and may block, perhaps waiting for the very packets whose
  // wake-ups are still put off.
  batch_.Flush();
  if (const auto completed = entry.on_complete(AsMessage(*sent), &AsMessage(*ack), {});
      !completed) {
    kLog.Warning("OnCompleteFunc failed: {}", completed.error());
  }
}

Result<> Processor::OnPublish(message::PublishMessage& msg) {
  // Failing to retain costs just the stored copy; current subscribers still get the message.
  if (const auto retained = ApplyRetain(topics_, msg); !retained) {
    kLog.Warning("({}) Un-/Retaining of message failed: {}", Label(), retained.error());
  }
  // Passing outbox_ as home makes a message that returns to this same peer go through
  // PublishFromProcessor, which uses the backlog instead of waiting.
  auto delivered = Deliver(topics_, msg, subs_, batch_, &outbox_);
  if (!delivered) {
    kLog.Error("({}) Error retrieving subscribers list: {}", Label(), delivered.error());
  }
  return delivered;
}

}  // namespace ostrel::mqttbroker::service

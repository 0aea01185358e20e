/*
 * Tracks packets from sending or receiving them until the acknowledgement that completes them. Add
 * puts an entry at the tail of a ring, and `emap_` finds it again by its identifier when Ack
 * records an acknowledgement. Acked then hands out the completed run at the head, so an entry
 * completed early waits for those before it. SetAside gives up that order by moving the entries to
 * `aside_`, from where each goes to `ackdone_` as soon as it completes.
 */
#include "mqttbroker/sessions/ackqueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "mqttbroker/message/publish.h"

namespace ostrel::mqttbroker::sessions {
namespace {

using message::Type;

bool ExpectsAck(const message::Message& msg) {
  if (msg.Type() == Type::kPublish) {
    const auto* publish = dynamic_cast<const message::PublishMessage*>(&msg);
    return publish != nullptr && publish->QoS() != 0;
  }
  return msg.Type() == Type::kSubscribe || msg.Type() == Type::kUnsubscribe ||
         msg.Type() == Type::kPingreq;
}

// PUBREC is missing because it is only the middle of a QoS 2 exchange. A sent packet ends with
// PUBCOMP, a received one with PUBREL.
bool Completes(Type ack) {
  return ack == Type::kPuback || ack == Type::kPubrel || ack == Type::kPubcomp ||
         ack == Type::kSuback || ack == Type::kUnsuback || ack == Type::kPingresp;
}

Result<> Record(AckMsg& entry, message::Message& ack) {
  entry.state = ack.Type();
  if (entry.on_complete) {
    ASSIGN_OR_RETURN(entry.ackbuf, ack.Encode());
  }
  return {};
}

}  // namespace

Result<> Ackqueue::Wait(message::Message& msg, OnCompleteFunc on_complete) {
  // Read before the move, which may leave `on_complete` empty.
  const bool keep_bytes = on_complete != nullptr;
  return Add(msg, std::move(on_complete), keep_bytes);
}

Result<> Ackqueue::Hold(message::Message& msg) { return Add(msg, nullptr, /*keep_bytes=*/true); }

Result<> Ackqueue::Add(message::Message& msg, OnCompleteFunc on_complete, bool keep_bytes) {
  if (!ExpectsAck(msg)) {
    return Error("Invalid message to wait for ack");
  }
  AckMsg entry{.mtype = msg.Type(),
               .pktid = msg.PacketID(),
               .length = msg.Len(),
               .on_complete = std::move(on_complete)};
  if (keep_bytes) {
    ASSIGN_OR_RETURN(entry.msgbuf, msg.Encode());
  }
  // A PINGREQ has no identifier, so it cannot go through the map. For other packets a duplicate
  // identifier leaves the first entry as it is and still reports success.
  if (entry.mtype == Type::kPingreq) {
    ping_ = std::move(entry);
  } else if (!Contains(entry.pktid)) {
    Insert(std::move(entry));
  }
  return {};
}

Result<> Ackqueue::Ack(message::Message& ack) {
  if (!Completes(ack.Type()) && ack.Type() != Type::kPubrec) {
    return Error("Invalid message for acking");
  }
  if (ack.Type() == Type::kPingresp) {
    if (ping_) {
      RETURN_IF_ERROR(Record(*ping_, ack));
      ackdone_.push_back(*std::exchange(ping_, std::nullopt));
    }
  } else if (const auto queued = emap_.find(ack.PacketID()); queued != emap_.end()) {
    // Only marks the entry, even if it is now complete. Acked takes it out once it reaches the
    // head.
    return Record(Slot(queued->second), ack);
  } else if (const auto aside = aside_.find(ack.PacketID()); aside != aside_.end()) {
    RETURN_IF_ERROR(Record(aside->second, ack));
    if (Completes(ack.Type())) {
      bytes_ -= aside->second.length;
      ackdone_.push_back(std::move(aside_.extract(aside).mapped()));
    }
  }
  return {};
}

void Ackqueue::Acked(std::vector<AckMsg>& done) {
  std::ranges::move(ackdone_, std::back_inserter(done));
  ackdone_.clear();
  // With 5, 6 and 7 queued, completing 6 releases nothing. Completing 5 then releases 5 and 6, and
  // 7 stays.
  while (head_ != tail_ && Completes(Slot(head_).state)) {
    bytes_ -= done.emplace_back(RemoveHead()).length;
  }
}

void Ackqueue::SetAside() {
  while (head_ != tail_) {
    AckMsg entry = RemoveHead();
    if (Completes(entry.state)) {
      bytes_ -= entry.length;
      ackdone_.push_back(std::move(entry));
    } else {
      // Still counted in `bytes_`, until Ack completes it.
      aside_.emplace(entry.pktid, std::move(entry));
    }
  }
}

void Ackqueue::Insert(AckMsg entry) {
  // Also true for the empty ring, where both sides are 0. Slot needs that first Grow, as its mask
  // is the size less one.
  if (tail_ - head_ == ring_.size()) {
    Grow();
  }
  emap_.emplace(entry.pktid, tail_);
  bytes_ += entry.length;
  Slot(tail_++) = std::move(entry);
}

// Leaves `bytes_` to the callers, since an entry that is set aside still counts.
AckMsg Ackqueue::RemoveHead() {
  AckMsg& head = Slot(head_++);
  emap_.erase(head.pktid);
  return std::move(head);
}

// Entries keep their positions, so `emap_` stays valid, and only their slots change: position 20
// moves from slot 4 of 16 to slot 20 of 32. The size must stay a power of two for the mask to
// work.
void Ackqueue::Grow() {
  std::vector<AckMsg> larger(std::max(kFirstSize, 2 * ring_.size()));
  for (size_t position = head_; position != tail_; ++position) {
    larger[position & (larger.size() - 1)] = std::move(Slot(position));
  }
  ring_.swap(larger);
}

}  // namespace ostrel::mqttbroker::sessions

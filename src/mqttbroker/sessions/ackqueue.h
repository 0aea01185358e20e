#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/result.h"
#include "mqttbroker/message/message.h"

namespace ostrel::mqttbroker::sessions {

// Told how the acknowledgement of a sent packet has ended. `ack` is null where none is due. An
// error that it returns is only logged.
using OnCompleteFunc = std::function<Result<>(
    const message::Message& sent, const message::Message* ack, const Result<>& outcome)>;

// A packet that waits for its acknowledgement.
struct AckMsg {
  message::Type mtype = message::Type::kReserved;
  message::Type state = message::Type::kReserved;  // The last acknowledgement so far.
  std::uint16_t pktid = 0;
  size_t length = 0;

  // The packet and its last acknowledgement, encoded. Both stay empty where nobody would read them:
  // for a sent packet without a completion, since none is ever sent again.
  std::string msgbuf;
  std::string ackbuf;
  OnCompleteFunc on_complete;
};

// Packets that wait for their acknowledgements and complete in the order of their arrival, and
// beside them one PINGREQ. Not thread-safe.
class Ackqueue {
 public:
  static constexpr size_t kMaxBytes = size_t{32} << 20;

  // Queues a packet that has its identifier, unless that identifier is waiting already. A PINGREQ
  // replaces the one before.
  Result<> Wait(message::Message& msg, OnCompleteFunc on_complete);

  // The same for a received packet, whose bytes are kept for when it is released.
  Result<> Hold(message::Message& msg);

  // Ignores an acknowledgement for which nothing waits.
  Result<> Ack(message::Message& ack);

  // Moves the completed entries to the end of `done`.
  void Acked(std::vector<AckMsg>& done);

  // Takes the entries out of the order: each completes by itself, and holds up no later one.
  void SetAside();

  size_t Len() const { return emap_.size() + aside_.size(); }
  bool Contains(std::uint16_t id) const { return emap_.contains(id) || aside_.contains(id); }

  // Whether a packet of `length` bytes stays within kMaxBytes, or would be the only one.
  bool HasRoom(size_t length) const { return bytes_ == 0 || bytes_ + length <= kMaxBytes; }

 private:
  static constexpr size_t kFirstSize = 16;

  AckMsg& Slot(size_t position) { return ring_[position & (ring_.size() - 1)]; }
  Result<> Add(message::Message& msg, OnCompleteFunc on_complete, bool keep_bytes);
  void Insert(AckMsg entry);
  AckMsg RemoveHead();
  void Grow();

  std::vector<AckMsg> ring_;  // Its size is a power of two, or 0 before the first entry.
  size_t head_ = 0;           // Both positions only grow.
  size_t tail_ = 0;
  std::pmr::unsynchronized_pool_resource pool_;  // Spares an allocation for each packet.
  std::pmr::unordered_map<std::uint16_t, size_t> emap_{&pool_};  // Positions by identifier.
  std::map<std::uint16_t, AckMsg> aside_;
  std::optional<AckMsg> ping_;
  std::vector<AckMsg> ackdone_;  // What has completed outside the ring.
  size_t bytes_ = 0;
};

}  // namespace ostrel::mqttbroker::sessions

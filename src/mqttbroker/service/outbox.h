#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/net/conn.h"
#include "mqttbroker/message/publish.h"
#include "mqttbroker/service/buffer.h"
#include "mqttbroker/sessions/in_flight.h"

namespace ostrel::mqttbroker::service {

struct Stat {
  void Count(size_t packet_length) {
    bytes += packet_length;
    ++msgs;
  }

  std::uint64_t bytes = 0;
  std::uint64_t msgs = 0;
};

// "service: buffer is not ready": there is no connection, or no longer.
Error NotReady();

// The sending half of a connection, which deliveries under way keep alive beyond its end.
// Thread-safe.
//
// Writers wait while the ring is full or too much is unacknowledged. A peer that keeps them waiting
// without progress is disconnected, which also breaks up connections that wait for each other.
// Only the connection's own processor never waits for acknowledgements, which it alone handles.
// The writer's lock comes before all others; the queues' comes before a Waiter's.
class Outbox : public std::enable_shared_from_this<Outbox> {
 public:
  using Queue = sessions::InFlight::Queue;

  // `sent` is what has gone over `conn` before.
  Outbox(std::string label, std::shared_ptr<net::Conn> conn, std::unique_ptr<Buffer> out,
         conc::Clock::duration stall_timeout, Stat sent);

  // "<connection id>/<client ID>", for the log.
  const std::string& Label() const { return label_; }
  Stat Sent() const { return writer_.Lock()->stat; }
  sessions::InFlight& InFlight() { return in_flight_; }

  // Whether writers fail from now on. Never waits.
  bool Closed() const { return closed_; }

  // Logs that a PUBLISH could not be delivered, only the first time for the connection: many
  // publishers may meet its end in the same moment.
  void ReportDeliveryFailure(const Error& error);

  // Makes all other threads' packets wait while the result lives. The caller goes on writing.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> Reserve(WakeBatch& batch);

  // Sends a packet that expects no acknowledgement.
  Result<> Write(message::Message& msg, WakeBatch& batch);

  // Sends a packet, with a fresh identifier if it needs one, to wait in `queue`.
  Result<> Request(message::Message& msg, Queue queue, const sessions::OnCompleteFunc& on_complete,
                   WakeBatch& batch);

  // With QoS 0, calls `on_complete` at once and returns its result.
  Result<> Publish(message::PublishMessage msg, const sessions::OnCompleteFunc& on_complete,
                   WakeBatch& batch);

  // The same for the connection's own processor. A packet with QoS 1 or 2 for which there is no
  // room yet waits in a backlog, ahead of any with QoS 1 or 2 that others publish later; a peer
  // that leaves too much of it unacknowledged is disconnected.
  Result<> PublishFromProcessor(message::PublishMessage msg, WakeBatch& batch);

  // For the processor, once acknowledgements have made room: sends on what the backlog can.
  void SendBacklog(WakeBatch& batch);

  // The sender's work: puts packets on the wire until Close or a failure, which ends the whole
  // connection.
  void Send();

  // Waits for a moment at which nothing is unsent or unacknowledged, for Close or for `deadline`.
  void AwaitDelivered(conc::Clock::time_point deadline) const;

  // Makes writers fail, also those that wait. What they have written still goes out.
  void Close();

  // The same, with a DISCONNECT behind the last packet.
  void Disconnect();

  // Closes the whole connection, and logs why.
  void Abort(std::string_view reason);

  // Makes writers fail with NotReady.
  void MarkStopped() { stopped_ = true; }

 private:
  struct Writer {
    Stat stat;
    std::string outtmp;                           // Where a packet that would wrap is encoded.
    std::deque<message::PublishMessage> backlog;  // Clones, with the QoS due to the peer.
    size_t backlog_bytes = 0;
  };

  auto LockWriter(WakeBatch& batch);

  // None if there is no room for the packet to wait in `queue`.
  std::optional<Result<>> TryEnqueue(Writer& writer, message::Message& msg, Queue queue,
                                     const sessions::OnCompleteFunc& on_complete, WakeBatch& batch,
                                     bool from_backlog = false);
  Result<> Enqueue(message::Message& msg, Queue queue, const sessions::OnCompleteFunc& on_complete,
                   WakeBatch& batch);
  Result<> Defer(Writer& writer, const message::PublishMessage& msg);
  Result<> Put(Writer& writer, message::Message& msg, WakeBatch& batch, const auto& before_commit);
  Result<> CheckOpen() const;
  Error SendingFailed(const message::Message& msg, const Error& cause) const;

  const std::string label_;
  const std::shared_ptr<net::Conn> conn_;
  const std::unique_ptr<Buffer> out_;
  const conc::Clock::duration stall_timeout_;
  std::atomic<bool> closed_ = false;
  std::atomic<bool> disconnecting_ = false;
  std::atomic<bool> stopped_ = false;
  std::atomic<bool> failed_ = false;
  conc::Guarded<Writer, std::recursive_mutex> writer_;  // Its holder is the ring's producer.
  sessions::InFlight in_flight_;
};

}  // namespace ostrel::mqttbroker::service

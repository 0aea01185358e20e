#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "mqttbroker/sessions/ackqueue.h"

namespace ostrel::mqttbroker::sessions {

// The packets that one connection has sent and its peer has yet to acknowledge. None is ever sent
// again, so they end with the connection and are no part of its session. Thread-safe, but only one
// thread at a time may go from FreeID to Wait.
class InFlight {
 public:
  enum class Queue { kPub1ack, kPub2out, kSuback, kUnsuback, kPingack };

  // An identifier that is in none of the queues. None if all are taken, if `queue` has no room for
  // `length` more bytes, after Close, or while a backlog waits and the packet is not its own.
  std::optional<std::uint16_t> FreeID(Queue queue, size_t length, bool from_backlog = false);

  // Waits until FreeID is worth another try, or for Close. False if nothing at all has completed
  // within `timeout`: that other threads take the room first is not the peer's fault.
  [[nodiscard]] bool AwaitRoom(Queue queue, size_t length, conc::Clock::duration timeout);

  // Whether packets that found no room wait to be sent, ahead of any that come later.
  bool Backlogged() const { return backlogged_; }
  void SetBacklogged(bool on);

  Result<> Wait(Queue queue, message::Message& msg, OnCompleteFunc on_complete);

  // Records `ack`, and moves the entries that it completes to the end of `done`.
  Result<> Ack(Queue queue, message::Message& ack, std::vector<AckMsg>& done);

  // Whether no packet with an identifier is waiting.
  bool Empty() const;

  // Drops all entries without calling their completions, and takes no more.
  void Close();

 private:
  struct Queues {
    Ackqueue& operator[](Queue queue) { return all[static_cast<size_t>(queue)]; }
    bool HasRoom(Queue queue, size_t length);

    std::array<Ackqueue, 5> all;
    size_t completed = 0;  // Entries so far, apart from pings.
  };

  conc::Guarded<std::unique_ptr<Queues>> queues_{std::make_unique<Queues>()};  // Null once closed.
  std::condition_variable room_;
  std::atomic<bool> backlogged_ = false;  // Changed under the lock, so that no waiter misses it.
};

}  // namespace ostrel::mqttbroker::sessions

/*
 * Puts several acknowledgement queues behind one lock and lets them share one range of packet
 * identifiers. A sender gets an identifier from FreeID and then enters the packet with Wait; if
 * there is no room, AwaitRoom sleeps until Ack or SetBacklogged signals a change. Close takes the
 * queues away, and the null pointer it leaves is the closed state that each later call checks for.
 */
#include "mqttbroker/sessions/in_flight.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ostrel::mqttbroker::sessions {

// The count runs over all queues, as they share the 65535 nonzero identifiers, but the bytes are
// limited for each queue by itself.
bool InFlight::Queues::HasRoom(Queue queue, size_t length) {
  size_t taken = 0;
  for (const Ackqueue& each : all) {
    taken += each.Len();
  }
  return taken < std::numeric_limits<std::uint16_t>::max() && (*this)[queue].HasRoom(length);
}

std::optional<std::uint16_t> InFlight::FreeID(Queue queue, size_t length, bool from_backlog) {
  const auto locked = queues_.Lock();
  Queues* queues = locked->get();
  if (queues == nullptr || (backlogged_ && !from_backlog) || !queues->HasRoom(queue, length)) {
    return std::nullopt;
  }
  // Ends because HasRoom has found fewer than 65535 identifiers taken. The one returned is in no
  // queue until Wait enters it.
  while (true) {
    const std::uint16_t id = message::NextPacketID();
    if (std::ranges::none_of(queues->all, [&](const Ackqueue& q) { return q.Contains(id); })) {
      return id;
    }
  }
}

bool InFlight::AwaitRoom(Queue queue, size_t length, conc::Clock::duration timeout) {
  auto locked = queues_.Lock();
  // A reference, so that the condition sees a Close that happens during the wait.
  const auto& queues = *locked;
  const size_t before = queues ? queues->completed : 0;
  const auto has_room = [&] { return !queues || (!backlogged_ && queues->HasRoom(queue, length)); };
  // After a timeout, a change in `completed` still counts as success. Once closed, the condition
  // is true, so the right side never reads a null pointer.
  return room_.wait_for(locked, timeout, has_room) || queues->completed != before;
}

Result<> InFlight::Wait(Queue queue, message::Message& msg, OnCompleteFunc on_complete) {
  const auto locked = queues_.Lock();
  Queues* queues = locked->get();
  // Once closed, the packet is dropped with success, and `on_complete` is not called here.
  return queues != nullptr ? (*queues)[queue].Wait(msg, std::move(on_complete)) : Result<>();
}

Result<> InFlight::Ack(Queue queue, message::Message& ack, std::vector<AckMsg>& done) {
  const auto locked = queues_.Lock();
  if (Queues* queues = locked->get()) {
    RETURN_IF_ERROR((*queues)[queue].Ack(ack));
    const size_t waiting = (*queues)[queue].Len();
    (*queues)[queue].Acked(done);
    queues->completed += waiting - (*queues)[queue].Len();
    // Wakes all, as the waiters may differ in queue and length, and the first one woken may not
    // fit.
    room_.notify_all();
  }
  return {};
}

void InFlight::SetBacklogged(bool on) {
  const auto locked = queues_.Lock();
  backlogged_ = on;
  // Switching it on can only take room away, so there is nobody to wake.
  if (!on) {
    room_.notify_all();
  }
}

// A waiting PINGREQ does not count, as Len leaves it out.
bool InFlight::Empty() const {
  const auto locked = queues_.Lock();
  const Queues* queues = locked->get();
  return queues == nullptr ||
         std::ranges::all_of(queues->all, [](const Ackqueue& queue) { return queue.Len() == 0; });
}

void InFlight::Close() {
  const auto dropped = std::move(*queues_.Lock());  // Destroyed without the lock.
  // Sleepers in AwaitRoom now find the queues gone and return at once.
  room_.notify_all();
}

}  // namespace ostrel::mqttbroker::sessions

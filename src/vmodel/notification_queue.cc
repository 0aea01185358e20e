/*
 * Carries notifications through one queue, but counts them against two separate budgets of number
 * and bytes. Push charges the budget of the notification's kind and TryPop gives the same amount
 * back. An overflow only sets a flag, which TryPop turns into a single Loss when the queue is
 * empty.
 */
#include "vmodel/notification_queue.h"

#include <utility>

#include "ccu/itf/description_codec.h"
#include "lib/overloaded.h"
#include "vmodel/log.h"

namespace ostrel::vmodel {
namespace {

// For each of the two rooms. The announcement of a large installation takes about 2 MiB.
constexpr size_t kCapacity = 3000;
// 32 MiB, so both rooms together can hold 64 MiB. About 16 announcements of 2 MiB fill one.
constexpr size_t kMaxBytes = size_t{32} << 20;

// Roughly the memory that it takes.
size_t Footprint(const Notification& notification) {
  const Overloaded measure{
      [](const ValueEvent& event) {
        const auto* text = event.value.As<std::string>();
        return event.address.size() + event.value_key.size() + (text != nullptr ? text->size() : 0);
      },
      [](const Announcement& announcement) {
        return announcement.interface_id.size() + ccu::itf::Footprint(announcement.descriptions);
      },
      [](const Deletion& deletion) { return ccu::itf::Footprint(deletion.addresses); },
      [](Loss /*loss*/) { return size_t{0}; },
  };
  return std::visit(measure, notification);
}

}  // namespace

void NotificationQueue::Push(Notification notification) {
  // Measured before locking, and stored with the entry so that exactly this amount is given back
  // later.
  const size_t bytes = Footprint(notification);
  auto state = state_.Lock();
  Room& room = state->RoomFor(notification);
  // `room.bytes` does not exceed the limit, so the subtraction cannot wrap, as a sum with a huge
  // `bytes` could.
  if (room.count < kCapacity && bytes <= kMaxBytes - room.bytes) {
    state->entries.push_back({std::move(notification), bytes});
    ++room.count;
    room.bytes += bytes;
  } else if (!std::exchange(room.overflowed, true)) {
    kDeviceLog.Warning("Notification lost, buffer size is too small: {}", kCapacity);
  }
  // Unlocked first, so that the woken thread does not run into the lock.
  state.unlock();
  pushed_.Notify();
}

std::optional<Notification> NotificationQueue::Pop(const conc::Context& context) {
  while (!context.IsDone()) {
    if (auto notification = TryPop()) {
      return notification;
    }
    pushed_.Wait(context);
  }
  return std::nullopt;
}

std::optional<Notification> NotificationQueue::TryPop() {
  const auto state = state_.Lock();
  if (state->entries.empty()) {
    // Loss comes after all entries that were kept, as an older event applied after it would fill a
    // cache again. Resetting the flags makes it come once and allows the next warning.
    const bool lost = state->for_events.overflowed || state->for_devices.overflowed;
    state->for_events = state->for_devices = {};
    return lost ? std::optional<Notification>(Loss()) : std::nullopt;
  }
  Entry entry = std::move(state->entries.front());
  state->entries.pop_front();
  Room& room = state->RoomFor(entry.notification);
  --room.count;
  room.bytes -= entry.bytes;
  return std::move(entry.notification);
}

}  // namespace ostrel::vmodel

#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ccu/itf/descriptions.h"
#include "lib/any/value.h"
#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/conc/signal.h"

namespace ostrel::vmodel {

struct ValueEvent {
  std::string address;
  std::string value_key;
  any::Value value;
};

struct Announcement {
  std::string interface_id;
  ccu::itf::DeviceDescriptions descriptions;
};

struct Deletion {
  std::vector<std::string> addresses;
};

// Comes from the queue itself, once it has run empty after losing a notification.
struct Loss {};

using Notification = std::variant<ValueEvent, Announcement, Deletion, Loss>;

// Carries notifications, in order, from any thread to one. Anybody on the network can send them, so
// both their number and their memory are bounded. Events have their own room, apart from that for
// announcements and deletions, so that neither can push the other out.
class NotificationQueue {
 public:
  // Never waits. What finds no room is lost, with one warning until the queue has run empty.
  void Push(Notification notification);

  // Waits for the next one. None when the context is cancelled.
  std::optional<Notification> Pop(const conc::Context& context);

 private:
  struct Room {
    size_t count = 0;
    size_t bytes = 0;
    bool overflowed = false;
  };

  struct Entry {
    Notification notification;
    size_t bytes;
  };

  struct State {
    std::deque<Entry> entries;
    Room for_events;
    Room for_devices;

    Room& RoomFor(const Notification& notification) {
      return std::holds_alternative<ValueEvent>(notification) ? for_events : for_devices;
    }
  };

  std::optional<Notification> TryPop();

  conc::Guarded<State> state_;
  conc::Signal pushed_;
};

}  // namespace ostrel::vmodel

#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "ccu/itf/logic_layer_client.h"
#include "ccu/itf/vdevices/container.h"
#include "ccu/itf/xmlrpc/retrying_caller.h"
#include "lib/any/value.h"
#include "lib/conc/context.h"
#include "lib/conc/guarded.h"

namespace ostrel::ccu::itf::vdevices {

// For each call to a logic layer.
inline constexpr xmlrpc::RetryingCaller::Settings kLogicLayerRetries{
    .retry_count = 6, .retry_delay = std::chrono::seconds(20)};

// Keeps one logic layer informed, from a queue, so that nobody else waits for it. Thread-safe.
class Servant {
 public:
  // Brings the logic layer's list of devices in line with the container.
  struct Sync {
    // Hears if the logic layer gives no list after all tries, unless the servant was stopped.
    std::function<void()> unanswered;
  };

  struct Event {
    std::string address;
    std::string value_key;
    any::Value value;
    bool of_device = true;  // Not so the answer to a ping, which every logic layer hears.
  };

  using Command = std::variant<Sync, Event>;

  // `addr` is "host:port" with an optional "/path".
  Servant(std::string addr, std::string_view interface_id, const Container& devices,
          xmlrpc::RetryingCaller::Settings retries);

  // Never waits. A sync waits apart from the events, before them, and merges with one that waits
  // already; an event that finds the queue full is dropped with an error in the log. An event of a
  // device that the latest sync did not find in the container is dropped when its turn comes, as
  // the logic layer has been told that the device is gone, or has never been told of it.
  void Offer(Command command);

  // Carries out the commands until RequestStop, or until `context` is cancelled.
  void Run(const conc::Context& context);

  // Also ends a call under way. Never waits.
  void RequestStop() { stop_.request_stop(); }

  const std::string& InterfaceID() const { return interface_id_; }

 private:
  struct Queue {
    std::optional<Sync> sync;
    std::deque<Event> events;
  };

  Result<Command> Next();
  void Execute(const Sync& sync);
  void Execute(const Event& event) const;

  // Logs the failure of a call, unless a stop has caused it.
  void Report(std::string_view call, const Result<>& outcome) const;

  const std::string addr_;
  const std::string interface_id_;
  const Container& devices_;
  std::stop_source stop_;
  const LogicLayerClient client_;
  conc::Guarded<Queue> commands_;
  std::condition_variable_any offered_;

  // The addresses of the devices and channels that the latest sync found, for the servant's task
  // alone. None before a sync has got the logic layer's list.
  std::optional<std::set<std::string, std::less<>>> synced_;
};

}  // namespace ostrel::ccu::itf::vdevices

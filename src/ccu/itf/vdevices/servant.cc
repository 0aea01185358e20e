/*
 * Queues commands for one logic layer and carries them out one after the other in Run. Offer and
 * Next share the locked queue and its condition variable, while Execute runs without that lock, so
 * a slow call holds up nobody who offers. A sync compares the logic layer's list with the
 * container and notes the container's addresses, by which later events are let through or dropped.
 */
#include "ccu/itf/vdevices/servant.h"

#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "ccu/itf/vdevices/log.h"
#include "ccu/itf/xmlrpc/client.h"

namespace ostrel::ccu::itf::vdevices {
namespace {

constexpr size_t kQueueCapacity = 200;

}  // namespace

// Members are initialized in the order of their declaration, and client_ takes addr_ and a token
// of stop_, so both must stay declared before it.
Servant::Servant(std::string addr, std::string_view interface_id, const Container& devices,
                 xmlrpc::RetryingCaller::Settings retries)
    : addr_(std::move(addr)),
      interface_id_(interface_id),
      devices_(devices),
      client_(addr_, std::make_unique<xmlrpc::RetryingCaller>(
                         stop_.get_token(),
                         std::make_unique<xmlrpc::Client>(stop_.get_token(), addr_), retries)) {}

void Servant::Offer(Command command) {
  const auto commands = commands_.Lock();
  if (auto* sync = std::get_if<Sync>(&command)) {
    // One sync does what two would, as it reads the container only when it runs.
    if (!commands->sync) {
      commands->sync = std::move(*sync);
    } else if (!commands->sync->unanswered) {
      // The waiting sync takes over the newer callback only if it has none; of two callbacks the
      // first stays.
      commands->sync->unanswered = std::move(sync->unanswered);
    }
  } else if (commands->events.size() == kQueueCapacity) {
    kLog.Error("Queue overflow for {}, interface ID {}", addr_, interface_id_);
    return;
  } else {
    commands->events.push_back(std::get<Event>(std::move(command)));
  }
  offered_.notify_one();
}

void Servant::Run(const conc::Context& context) {
  kLog.Debug("Starting servant for {}, interface ID {}", addr_, interface_id_);
  const std::stop_callback stop_with_context(context.Done(), [this] { RequestStop(); });
  while (const auto command = Next()) {
    std::visit([this](const auto& content) { Execute(content); }, *command);
  }
}

Result<Servant::Command> Servant::Next() {
  auto commands = commands_.Lock();
  offered_.wait(commands, stop_.get_token(),
                [&] { return commands->sync || !commands->events.empty(); });
  // A stop ends the wait too, and is tested first so that commands still queued are left undone.
  if (stop_.stop_requested()) {
    return conc::Canceled();
  }
  // With the slot emptied before the sync runs, one offered meanwhile waits as a new sync and does
  // not merge with one that may have read the container already.
  if (auto sync = std::exchange(commands->sync, std::nullopt)) {
    return Command(std::move(*sync));
  }
  Command command = std::move(commands->events.front());
  commands->events.pop_front();
  return command;
}

void Servant::Execute(const Sync& sync) {
  const auto known = client_.ListDevices(interface_id_);
  if (!known) {
    Report("List devices", known.error());
    if (sync.unanswered && !stop_.stop_requested()) {
      sync.unanswered();
    }
    return;
  }
  // In descending order, so that channels are deleted before their device.
  std::set<std::string, std::greater<>> obsolete;
  for (const DeviceDescription& description : *known) {
    obsolete.insert(description.address);
  }
  DeviceDescriptions missing;
  // Begins a new set only once the list has come; after a failed call the set of the sync before
  // stays in force.
  synced_.emplace();
  for (DeviceDescription& own : devices_.Descriptions()) {
    synced_->insert(own.address);
    // Nothing erased means that the logic layer lacks the address. If it lists V:0 and Z while the
    // container has V and V:0, V is missing and Z stays obsolete.
    if (obsolete.erase(own.address) == 0) {
      missing.push_back(std::move(own));
    }
  }
  if (!obsolete.empty()) {
    Report("Delete devices",
           client_.DeleteDevices(interface_id_, {obsolete.begin(), obsolete.end()}));
  }
  if (!missing.empty()) {
    Report("New devices", client_.NewDevices(interface_id_, missing));
  }
}

void Servant::Execute(const Event& event) const {
  if (event.of_device && synced_ && !synced_->contains(event.address)) {
    kLog.Debug("Event {} of {} for {}, interface ID {}, dropped: not there at the latest sync",
               event.value_key, event.address, addr_, interface_id_);
    return;
  }
  Report("Event", client_.Event(interface_id_, event.address, event.value_key, event.value));
}

void Servant::Report(std::string_view call, const Result<>& outcome) const {
  if (!outcome && !stop_.stop_requested()) {
    kLog.Error("{} failed on {}, interface ID {}: {}", call, addr_, interface_id_, outcome.error());
  }
}

}  // namespace ostrel::ccu::itf::vdevices

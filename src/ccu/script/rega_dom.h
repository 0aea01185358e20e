#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ccu/script/client.h"
#include "ccu/script/definitions.h"
#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/conc/poller.h"

namespace ostrel::ccu::script {

// The rooms, functions, devices and channels of ReGaHss, as the last exploration that succeeded
// found them; empty until then. Start and Stop belong to the owner's thread, the rest is
// thread-safe and never waits for the CCU.
class ReGaDOM {
 public:
  using Aspects = std::map<std::string, AspectDef, std::less<>>;  // By ISE ID.

  explicit ReGaDOM(const Client& script_client,
                   conc::Clock::duration period = std::chrono::minutes(30),
                   conc::Clock::duration pause = std::chrono::milliseconds(50));
  ~ReGaDOM() { Stop(); }

  // Explores at once, then after every `period` and on request, with a `pause` after each script.
  void Start();

  // Waits for a script under way, unless the client's context is cancelled.
  void Stop();

  void Refresh() { explorer_.Refresh(); }

  const Client& ScriptClient() const { return script_client_; }

  // Never null, and not changed by later explorations.
  std::shared_ptr<const Aspects> Rooms() const;
  std::shared_ptr<const Aspects> Functions() const;

  std::optional<AspectDef> Room(std::string_view ise_id) const;
  std::optional<AspectDef> Function(std::string_view ise_id) const;
  std::optional<DeviceDef> Device(std::string_view address) const;
  std::optional<ChannelDef> Channel(std::string_view address) const;

 private:
  struct Model;

  void Explore(const conc::Context& context);
  Result<Model> ReadModel(const conc::Context& context) const;
  std::shared_ptr<const Model> Snapshot() const { return *model_.Lock(); }

  const Client& script_client_;
  conc::Clock::duration pause_;
  conc::Guarded<std::shared_ptr<const Model>> model_;
  conc::Poller explorer_;
};

}  // namespace ostrel::ccu::script

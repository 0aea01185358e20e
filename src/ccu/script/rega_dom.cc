/*
 * Keeps a copy of the CCU's rooms, functions, devices and channels, which a periodic exploration
 * reads anew. Each run builds a model of its own and swaps it in under the lock once it is
 * complete, so readers see the old state or the new one, but no mixture. A run that fails or is
 * stopped leaves the old model in place. Until the first one succeeds, the model is empty.
 */
#include "ccu/script/rega_dom.h"

#include <utility>
#include <vector>

#include "ccu/script/log.h"

namespace ostrel::ccu::script {
namespace {

// std::less<> allows a search by string_view without building a string.
template <typename Def>
using Index = std::map<std::string, Def, std::less<>>;

// Of several definitions with the same key, the last one stays.
template <typename Def>
void Enter(Index<Def>& index, const std::vector<Def>& defs, std::string Def::*key) {
  for (const Def& def : defs) {
    index.insert_or_assign(def.*key, def);
  }
}

template <typename Def>
std::optional<Def> LookUp(const Index<Def>& index, std::string_view key) {
  const auto found = index.find(key);
  return found != index.end() ? std::optional(found->second) : std::nullopt;
}

void AddChannel(ReGaDOM::Aspects& aspects, const std::vector<std::string>& ids,
                const std::string& address) {
  for (const std::string& id : ids) {
    // An ID that is not in the map is skipped, so a channel may name a room that the list of rooms
    // did not have.
    if (const auto aspect = aspects.find(id); aspect != aspects.end()) {
      aspect->second.channels.push_back(address);
    }
  }
}

}  // namespace

// Not changed once published, which is why readers need the lock just to fetch the pointer.
struct ReGaDOM::Model {
  Aspects rooms;
  Aspects functions;
  Index<DeviceDef> devices;    // By address.
  Index<ChannelDef> channels;  // By address.
};

ReGaDOM::ReGaDOM(const Client& script_client, conc::Clock::duration period,
                 conc::Clock::duration pause)
    : script_client_(script_client),
      pause_(pause),
      model_(std::make_shared<const Model>()),
      explorer_(period, [this](const conc::Context& context) { Explore(context); }) {}

void ReGaDOM::Start() {
  kLog.Info("Starting ReGa DOM explorer");
  explorer_.Start();
}

void ReGaDOM::Stop() {
  if (explorer_.Stop()) {
    kLog.Debug("Stopping ReGa DOM explorer");
  }
}

std::shared_ptr<const ReGaDOM::Aspects> ReGaDOM::Rooms() const {
  const auto model = Snapshot();
  // The result points at one member but shares ownership of the whole model, so it stays valid
  // after a later exploration has replaced that model.
  return {model, &model->rooms};
}

std::shared_ptr<const ReGaDOM::Aspects> ReGaDOM::Functions() const {
  const auto model = Snapshot();
  return {model, &model->functions};
}

std::optional<AspectDef> ReGaDOM::Room(std::string_view ise_id) const {
  // The temporary snapshot lives until the end of the statement, by which time LookUp has copied
  // the entry.
  return LookUp(Snapshot()->rooms, ise_id);
}

std::optional<AspectDef> ReGaDOM::Function(std::string_view ise_id) const {
  return LookUp(Snapshot()->functions, ise_id);
}

std::optional<DeviceDef> ReGaDOM::Device(std::string_view address) const {
  return LookUp(Snapshot()->devices, address);
}

std::optional<ChannelDef> ReGaDOM::Channel(std::string_view address) const {
  return LookUp(Snapshot()->channels, address);
}

void ReGaDOM::Explore(const conc::Context& context) {
  kLog.Debug("Exploring ReGa DOM");
  if (Result<Model> model = ReadModel(context)) {
    auto snapshot = std::make_shared<const Model>(std::move(*model));
    model_.Lock()->swap(snapshot);  // The old one is freed outside the lock.
    kLog.Debug("Exploring ReGa DOM completed");
  } else if (!context.IsDone() && !script_client_.IsCanceled()) {
    kLog.Error("{}", model.error());
  }
}

Result<ReGaDOM::Model> ReGaDOM::ReadModel(const conc::Context& context) const {
  // ReGaHss runs one script at a time, so the pauses leave it time for the home's own programs.
  const auto paced = [&]<typename T>(std::string_view what, Result<T> list) -> Result<T> {
    if (!list) {
      return Errorf("Retrieving of {} from the CCU failed: {}", what, list.error());
    }
    RETURN_IF_ERROR(context.Sleep(pause_));
    return list;
  };
  ASSIGN_OR_RETURN(const auto rooms, paced("rooms", script_client_.Rooms()));
  ASSIGN_OR_RETURN(const auto functions, paced("functions", script_client_.Functions()));
  ASSIGN_OR_RETURN(const auto devices, paced("devices", script_client_.Devices()));

  Model model;
  // Rooms and functions have to be entered before the channels, as AddChannel adds to existing
  // entries and creates none.
  Enter(model.rooms, rooms, &AspectDef::ise_id);
  Enter(model.functions, functions, &AspectDef::ise_id);
  Enter(model.devices, devices, &DeviceDef::address);
  for (const DeviceDef& device : devices) {
    // One script for each device: 50 devices make 53 scripts in all, and as many pauses. If a
    // single one fails, the whole model is given up.
    ASSIGN_OR_RETURN(const auto channels, paced("devices", script_client_.Channels(device.ise_id)));
    Enter(model.channels, channels, &ChannelDef::address);
    for (const ChannelDef& channel : channels) {
      AddChannel(model.rooms, channel.rooms, channel.address);
      AddChannel(model.functions, channel.functions, channel.address);
    }
  }
  return model;
}

}  // namespace ostrel::ccu::script

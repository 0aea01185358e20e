/*
 * Shows and changes the stored configuration on behalf of clients. A read works on a copy; a write
 * goes through UpdateConfig inside the store's update and then calls the listener while both locks
 * are still held.
 */
#include "vmodel/config.h"

#include <utility>

#include "kelo/error.h"
#include "rtcfg/codec.h"
#include "vmodel/config_update.h"

namespace ostrel::vmodel {

Config::Config(const kelo::model::Collection& collection, rtcfg::Store& store)
    : Object(collection, {.identifier = "config",
                          .title = "Configuration",
                          .description = "Configuration of the Ostrel"}),
      store_(store) {}

Result<kelo::PV> Config::ReadPV() {
  // A copy, so clearing passwords below leaves the store alone. The read lock ends with this
  // statement.
  rtcfg::Config shown = *store_.RLock();
  shown.mqtt.bridge.password.clear();
  // The hashes stay: a write replaces all users, and needs them to keep their passwords.
  for (auto& [name, user] : shown.users) {
    user.password.clear();
  }
  return kelo::PV{.time = kelo::Now(), .value = ToValue(shown)};
}

Result<> Config::WritePV(const kelo::PV& pv) {
  return store_.Update([&](rtcfg::Config& config) -> Result<> {
    // UpdateConfig works on its own copy, so a rejected write leaves `config` as it was.
    auto updated = UpdateConfig(config, pv.value);
    if (!updated) {
      return kelo::NewErrorf(kelo::kBadRequest, "Configuration update failed: {}", updated.error());
    }
    config = std::move(*updated);
    // The listener must not call SetChangeListener, which would wait for this lock.
    if (const auto listener = change_listener_.Lock(); *listener) {
      (*listener)(config);
    }
    return {};
  });
}

void Config::SetChangeListener(ChangeListener listener) {
  *change_listener_.Lock() = std::move(listener);
}

}  // namespace ostrel::vmodel

/*
 * Keeps sessions in a map whose lock covers only the map, as each session guards its own state.
 */
#pragma once

#include <map>

#include "lib/conc/guarded.h"
#include "mqttbroker/sessions/provider.h"

namespace ostrel::mqttbroker::sessions {

// The store in memory.
class MemProvider final : public Provider {
 public:
  Result<std::shared_ptr<Session>> New(const std::string& key) override;
  Result<std::shared_ptr<Session>> Get(const std::string& key) const override;
  void Del(const std::string& key) override { sessions_.Lock()->erase(key); }
  // Nothing to do, for callers change the stored session itself through the pointer from New or
  // Get.
  Result<> Save(const std::string& /*key*/) override { return {}; }
  size_t Count() const override { return sessions_.RLock()->size(); }
  void Close() override { sessions_.Lock()->clear(); }

 private:
  conc::SharedGuarded<std::map<std::string, std::shared_ptr<Session>>> sessions_;
};

}  // namespace ostrel::mqttbroker::sessions

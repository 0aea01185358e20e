#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "lib/conc/context.h"
#include "lib/conc/guarded.h"
#include "lib/conc/signal.h"
#include "lib/result.h"
#include "lib/scope_exit.h"
#include "rtcfg/config.h"

namespace ostrel::rtcfg {

inline constexpr std::chrono::seconds kSaveDelay{3};

// Guards the one configuration record and keeps its file up to date. Thread-safe.
class Store {
 public:
  // A burst of changes is saved once, `save_delay` after the last of them.
  explicit Store(std::string file_name, conc::Clock::duration save_delay = kSaveDelay);

  // Loads the file, fills in defaults and hashes clear-text passwords.
  Result<> Read();

  // Saves the record if it is modified. A failure leaves the file as it was.
  Result<> Write();

  // Nothing is saved after this. For the owner's thread.
  void Close();

  const std::string& FileName() const { return file_name_; }

  // The record under its read lock.
  auto RLock() const { return config_.RLock(); }

  // Runs `change` on the record under its write lock and returns its result. Whatever that is, the
  // record counts as modified and a save is scheduled.
  template <typename Change>
  auto Update(const Change& change) {
    const auto config = config_.Lock();
    const ScopeExit save_later([this] { MarkModified(); });
    return change(*config);
  }

  // The user of that name, if it may log in at these endpoints and the password is right.
  std::optional<User> Authenticate(Endpoint endpoints, std::string_view name,
                                   std::string_view password) const;

 private:
  void MarkModified();
  void SaveChanges(const conc::Context& context);

  const std::string file_name_;
  const conc::Clock::duration save_delay_;
  conc::SharedGuarded<Config> config_;
  std::atomic<bool> modified_ = false;  // Changes only under a lock of `config_`.
  conc::Guarded<bool> closed_;          // Held for a whole save; taken before `config_`.
  conc::Signal changed_;
  std::jthread saver_;
};

}  // namespace ostrel::rtcfg

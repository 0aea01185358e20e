#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "lib/conc/guarded.h"
#include "lib/conc/saver.h"
#include "lib/result.h"
#include "lib/scope_exit.h"
#include "rtcfg/config.h"

namespace ostrel::rtcfg {

// Guards the one configuration record and keeps its file up to date. Thread-safe.
class Store {
 public:
  // Changes are saved as `times` say, in a task of the store's own.
  explicit Store(std::string file_name, const conc::SaveTimes& times = {});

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

  // The user of that name, if it may log in at these endpoints and the password is right. Every
  // answer takes one run of `matches`, with the stand-in hash where the name cannot log in.
  std::optional<User> Authenticate(Endpoint endpoints, std::string_view name,
                                   std::string_view password,
                                   const PasswordCheck& matches = PasswordMatches) const;

 private:
  void MarkModified();
  void ReportSave(const Result<>& outcome, int failed_before) const;

  const std::string file_name_;
  conc::SharedGuarded<Config> config_;
  std::atomic<bool> modified_ = false;  // Changes only under a lock of `config_`.
  conc::Guarded<bool> closed_;          // Held for a whole save; taken before `config_`.
  conc::Saver saver_;                   // Last, so that it stops before the rest is destroyed.
};

}  // namespace ostrel::rtcfg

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

  // Saves the record if it is modified, or leaves the file as it was. Fails only if a change made
  // through Update is not in the file: what Read has filled in and cannot be saved applies while
  // the store lives, is a warning, and is tried again with the next change.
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
    const ScopeExit save_later([this] { MarkModified(true); });
    return change(*config);
  }

  // The user of that name, if it may log in at these endpoints and the password is right. Every
  // answer takes one run of `matches`, with the stand-in hash where the name cannot log in.
  std::optional<User> Authenticate(Endpoint endpoints, std::string_view name,
                                   std::string_view password,
                                   const PasswordCheck& matches = PasswordMatches) const;

 private:
  struct Saving {
    bool closed = false;
    bool fill_in_refused = false;  // A save of only what Read filled in has failed.
  };

  // `by_change` is false for what Read fills in.
  void MarkModified(bool by_change);
  void ReportSave(const Result<>& outcome, int failed_before) const;

  const std::string file_name_;
  conc::SharedGuarded<Config> config_;
  // These change only under a lock of `config_`.
  std::atomic<bool> modified_ = false;
  std::atomic<bool> changed_ = false;  // Through Update, since the last save.
  bool clear_text_password_in_file_ = false;
  conc::Guarded<Saving> saving_;  // Held for a whole save; taken before `config_`.
  conc::Saver saver_;             // Last, so that it stops before the rest is destroyed.
};

}  // namespace ostrel::rtcfg

/*
 * Loads the configuration from its JSON file into one locked record and writes it back after
 * changes. Read parses, checks and completes a local copy before it replaces the shared record, so
 * a failure leaves the old one in force. MarkModified sets the flags and notifies saver_, which
 * has Write and ReportSave as its callbacks. Of the flags, modified_ means that the file is behind
 * the record, and changed_ that an Update is among the reasons, which decides whether a failed
 * save is an error or a warning.
 */
#include "rtcfg/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <tuple>
#include <utility>

#include "lib/fs/file.h"
#include "lib/json/encode.h"
#include "rtcfg/check.h"
#include "rtcfg/codec.h"
#include "rtcfg/log.h"

namespace ostrel::rtcfg {
namespace {

// The file holds password hashes and the bridge's password.
constexpr mode_t kNewFileMode = 0600;

Result<std::string> HostName() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (::gethostname(name.data(), name.size()) != 0) {
    return SystemError("gethostname", errno);
  }
  return std::string(name.data());
}

// Returns whether there was a clear-text password.
bool HashPassword(const std::string& name, User& user) {
  if (user.password.empty()) {
    return false;
  }
  // The exchange empties the password before the outcome is known. If hashing fails, for instance
  // for 73 bytes, the user is left with neither password nor hash and cannot log in, and the next
  // save removes the text from the file as well.
  if (const auto hashed = user.SetPassword(std::exchange(user.password, {})); !hashed) {
    user.encrypted_password.clear();
    kLog.Error("Password of user {} was removed: {}", name, hashed.error());
  }
  return true;
}

// Returns whether anything was missing.
Result<bool> FillInDefaults(Config& config) {
  bool filled = false;
  // T is deduced from the field alone, so braces and literals convert to the field's type. A field
  // equal to T() counts as missing even if the file sets it so. The certificates are compared as a
  // whole: if just one of their fields is set, the others stay as they are.
  const auto fill = [&]<typename T>(T& field, std::type_identity_t<T> value) {
    if (field == T()) {
      field = std::move(value);
      filled = true;
    }
  };
  if (config.host.name.empty()) {
    ASSIGN_OR_RETURN(const std::string name, HostName());
    fill(config.host.name, name);
  }
  for (auto& [name, user] : config.users) {
    // The call comes first because || would skip it once something was filled in, leaving later
    // users with clear-text passwords.
    filled = HashPassword(name, user) || filled;
  }
  fill(config.certificates, {.auto_generate = true,
                             .ca_cert_file = "cacert.pem",
                             .ca_key_file = "cacert.key",
                             .server_cert_file = "svrcert.pem",
                             .server_key_file = "svrcert.key"});
  fill(config.binrpc.port, 2123);
  fill(config.http.web_ui_dir, "webui");
  fill(config.mqtt.web_socket_path, "/ws-mqtt");
  return filled;
}

Result<Config> Load(const fs::File& file) {
  ASSIGN_OR_RETURN(const std::string text, file.ReadAll());
  ASSIGN_OR_RETURN(Config config, Decode(text));
  for (const auto& [key, device] : config.virtual_devices.devices) {
    RETURN_IF_ERROR(CheckDevice(key, device));
  }
  return config;
}

Result<> Save(const Config& config, const std::string& file_name) {
  // Encoding comes first, so a record that cannot be encoded leaves the file untouched.
  ASSIGN_OR_RETURN(const std::string text, json::Encode(ToValue(config), json::Layout::kIndented));
  return fs::ReplaceFile(file_name, text + "\n", kNewFileMode);
}

}  // namespace

Store::Store(std::string file_name, const conc::SaveTimes& times)
    : file_name_(std::move(file_name)),
      saver_(times, std::bind_front(&Store::Write, this),
             std::bind_front(&Store::ReportSave, this)) {}

Result<> Store::Read() {
  // Held until the return, so readers see either the old record or the completed new one.
  const auto config = config_.Lock();
  const auto file = fs::File::Open(file_name_, O_RDONLY);
  if (!file) {
    return Errorf("Opening of configuration file {} failed: {}", file_name_, file.error());
  }
  auto loaded = Load(*file);
  if (!loaded) {
    return Errorf("Reading of configuration file {} failed: {}", file_name_, loaded.error());
  }
  kLog.Info("Configuration loaded from file: {}", file_name_);
  // Must come before FillInDefaults, which empties these passwords.
  clear_text_password_in_file_ = std::ranges::any_of(
      loaded->users, [](const auto& entry) { return !entry.second.password.empty(); });
  ASSIGN_OR_RETURN(const bool filled, FillInDefaults(*loaded));
  *config = std::move(*loaded);
  if (filled) {
    MarkModified(false);
  }
  return {};
}

Result<> Store::Write() {
  const auto saving = saving_.Lock();
  // The read lock keeps changes out, while logins go on however slow the disk is.
  const auto config = config_.RLock();
  // After a refused save of mere defaults, modified_ stays true but changed_ is false, so further
  // calls return here. The next Update sets changed_, and the whole record is tried again.
  if (saving->closed || !modified_ || (!changed_ && saving->fill_in_refused)) {
    return {};
  }
  if (const auto saved = Save(*config, file_name_); !saved) {
    if (changed_) {
      return Errorf("Writing of configuration file {} failed: {}", file_name_, saved.error());
    }
    // Nobody has been told that it is saved, and a read-only file is a fair choice.
    saving->fill_in_refused = true;
    kLog.Warning(
        "Writing of configuration file {} failed, so the values filled in apply only while Ostrel "
        "runs{}: {}",
        file_name_,
        clear_text_password_in_file_ ? " and the file keeps a password in clear text" : "",
        saved.error());
    return {};
  }
  // The read lock is still held, so no Update can come between the save and these lines and have
  // its flag wiped out.
  modified_ = false;
  changed_ = false;
  saving->fill_in_refused = false;
  clear_text_password_in_file_ = false;
  kLog.Debug("Configuration saved to file: {}", file_name_);
  return {};
}

void Store::Close() {
  // Waits for a running save, then lets go of the lock at the end of the statement, so that a
  // Write still started by saver_ can take it and return without saving. Changes not written by
  // now stay out of the file.
  saving_.Lock()->closed = true;
  saver_.Stop();
}

std::optional<User> Store::Authenticate(Endpoint endpoints, std::string_view name,
                                        std::string_view password,
                                        const PasswordCheck& matches) const {
  std::optional<User> user;
  {
    const auto config = RLock();
    if (const auto entry = config->users.find(name); entry != config->users.end()) {
      // A copy, so the password check needs no lock; a change made meanwhile does not affect this
      // login.
      user = entry->second;
    }
  }
  // Hashing is slow: under the lock, a stream of logins would starve every writer. A refusal
  // without it would be quick enough to tell which names may log in.
  if (!user || !user->MayLogIn(endpoints)) {
    std::ignore = matches(password, StandInHash());
    return std::nullopt;
  }
  return matches(password, user->encrypted_password) ? user : std::nullopt;
}

// Call it with the write lock of `config_` held. A false `by_change` does not clear an earlier
// true one, since that change still has to reach the file.
void Store::MarkModified(bool by_change) {
  modified_ = true;
  changed_ = changed_ || by_change;
  saver_.Changed();
}

void Store::ReportSave(const Result<>& outcome, int failed_before) const {
  if (!outcome) {
    kLog.Error("{}", outcome.error());
  } else if (failed_before > 0) {
    kLog.Info("Configuration saved to file {} after {} failed tries", file_name_, failed_before);
  }
}

}  // namespace ostrel::rtcfg

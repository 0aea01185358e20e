#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "lib/conc/guarded.h"
#include "mqttbroker/sessions/provider.h"

namespace ostrel::mqttbroker::sessions {

// Gives connections their sessions from one store. Thread-safe: connections with the same client ID
// may come and go at once.
class Manager {
 public:
  struct Opened {
    std::shared_ptr<Session> session;
    bool resumed = false;
  };

  explicit Manager(std::shared_ptr<Provider> provider) : provider_(std::move(provider)) {}

  // Resumes the client's stored session, unless it asks for a clean one or has none. A new session
  // is stored under the client ID, or under a random key if that is empty.
  Result<Opened> Open(const message::ConnectMessage& connect);

  // For the end of a connection: deletes a clean session, but never one that has replaced it.
  void Release(const Session& session);

  void Close() { (*provider_.Lock())->Close(); }

 private:
  conc::Guarded<std::shared_ptr<Provider>> provider_;  // Makes one step of a look-up and a change.
};

// The process-wide registry of stores, which holds "mem" from the start. Thread-safe.
Result<> Register(std::string_view name, std::shared_ptr<Provider> provider);
Result<std::unique_ptr<Manager>> NewManager(std::string_view name);

}  // namespace ostrel::mqttbroker::sessions

#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "lib/result.h"
#include "mqttbroker/sessions/session.h"

namespace ostrel::mqttbroker::sessions {

// A store of sessions by key. Thread-safe.
class Provider {
 public:
  virtual ~Provider() = default;

  // Stores a session that is not initialized yet, in place of any other with that key.
  virtual Result<std::shared_ptr<Session>> New(const std::string& key) = 0;
  virtual Result<std::shared_ptr<Session>> Get(const std::string& key) const = 0;
  virtual void Del(const std::string& key) = 0;
  virtual Result<> Save(const std::string& key) = 0;
  virtual size_t Count() const = 0;

  // Forgets all sessions.
  virtual void Close() = 0;
};

}  // namespace ostrel::mqttbroker::sessions

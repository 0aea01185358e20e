#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/conc/guarded.h"
#include "mqttbroker/message/connect.h"
#include "mqttbroker/message/publish.h"
#include "mqttbroker/sessions/ackqueue.h"

namespace ostrel::mqttbroker::sessions {

// What the broker remembers of a client from one connection to the next. Thread-safe: several
// connections may work on it at once, so what is only one's, such as the will, is not kept here.
class Session {
 public:
  using Filters = std::map<std::string, std::uint8_t, std::less<>>;  // With their QoS.

  Result<> Init(const message::ConnectMessage& connect);

  // Resumes the session for a further connection. Received messages stay until they are released,
  // but no longer hold up later ones, for a client that has restarted never releases them.
  void Update(const message::ConnectMessage& connect);

  std::string ID() const { return state_.Lock()->id; }

  // As the latest CONNECT has it.
  bool CleanSession() const { return state_.Lock()->clean_session; }

  // These three fail before Init.
  Result<> AddTopic(std::string_view filter, std::uint8_t qos);
  Result<> RemoveTopic(std::string_view filter);
  Result<Filters> Topics() const;

  // One retained message of the session's own.
  Result<> RetainMessage(const message::PublishMessage& msg);
  std::optional<message::PublishMessage> Retained() const { return state_.Lock()->retained; }

  // The received messages with QoS 2 that wait for their PUBREL.
  conc::Guarded<Ackqueue>& Pub2in() { return pub2in_; }

 private:
  struct State {
    bool initted = false;
    std::string id;
    bool clean_session = false;
    Filters topics;
    std::optional<message::PublishMessage> retained;
  };

  conc::Guarded<State> state_;
  conc::Guarded<Ackqueue> pub2in_;
};

// The will of a CONNECT, which owns its bytes. None if it has no valid topic.
std::optional<message::PublishMessage> Will(const message::ConnectMessage& connect);

}  // namespace ostrel::mqttbroker::sessions
